// Which page, component, custom-function, API and API authorization files a project has and what
// the first four define (authorizations are listed by path only). The
// reader asks it whether an element or API exists and which function a call names. It reads the
// project's files once through a small file interface and is refreshed file by file on change.

import type { TestCaseType } from './catalog';
import type { FunctionParam, PageElement } from './model';
import { readApiFile } from './api';
import { API_AUTH_FOLDER, isApiAuthPath } from './apiAuth';
import { readPageOutline, type FunctionHeader } from './page';
import type { StepResolver } from './stepLine';

export interface DirEntry {
  name: string;
  isDirectory: boolean;
}

/** The project's files, by paths relative to the project folder with "/" between the parts. */
export interface ProjectFiles {
  /** The entries of a folder ("" is the project folder); an empty list when it does not exist. */
  list(relativeDir: string): Promise<DirEntry[]>;
  read(relativePath: string): Promise<string>;
}

/** The folders of the kinds of file the index reads, below the project folder. */
export const PAGE_FOLDER = 'page';
export const API_FOLDER = 'api';
export const CUSTOM_FUNCTION_FOLDER = 'custom-functions/functions';

/** Page kinds in the order a call's page is looked for when several exist. */
export const PAGE_SUFFIXES = ['.page.zelt', '.component.zelt', '.mpage.zelt', '.mcomponent.zelt'] as const;
const MOBILE_SUFFIXES = ['.mpage.zelt', '.mcomponent.zelt'];
export const API_SUFFIX = '.api.zelt';
const FUNCTION_SUFFIX = '.fn.zelt';

export const QUALIFIED_NAME_SEPARATOR = ' > ';

export interface IndexedFunction extends FunctionHeader {
  /** "auth > Login > doLogin". */
  qualifiedName: string;
  file: string;
}

export interface IndexedPage {
  file: string;
  /** The path below "page" without the suffix, its parts joined by " > ": "auth > Login". */
  pagePath: string;
  testCaseType: TestCaseType;
  elements: PageElement[];
  functions: IndexedFunction[];
}

export interface IndexedApi {
  qualifiedName: string;
  file: string;
  params: FunctionParam[];
}

type FileKind = 'page' | 'api' | 'function' | 'auth';

function suffixOf(name: string, suffixes: readonly string[]): string | undefined {
  const lower = name.toLowerCase();
  return suffixes.find((suffix) => lower.endsWith(suffix));
}

/** What kind of indexed file a project-relative path is, if any. */
export function indexedKindOf(path: string): FileKind | undefined {
  if (path.startsWith(`${PAGE_FOLDER}/`) && suffixOf(path, PAGE_SUFFIXES)) return 'page';
  if (path.startsWith(`${API_FOLDER}/`) && suffixOf(path, [API_SUFFIX])) return 'api';
  if (path.startsWith(`${CUSTOM_FUNCTION_FOLDER}/`) && suffixOf(path, [FUNCTION_SUFFIX])) return 'function';
  if (path.startsWith(`${API_AUTH_FOLDER}/`) && isApiAuthPath(path)) return 'auth';
  return undefined;
}

/** "page/auth/Login.page.zelt" gives "auth > Login". */
export function qualifiedPathOf(path: string, folder: string, suffixes: readonly string[]): string {
  const inside = path.slice(folder.length + 1);
  const suffix = suffixOf(inside, suffixes) ?? '';
  return inside
    .slice(0, inside.length - suffix.length)
    .split('/')
    .join(QUALIFIED_NAME_SEPARATOR);
}

/** Splits "auth > Login > user" into the page path "auth > Login" and the name "user". */
export function splitQualifiedName(name: string): [string, string] {
  const last = name.lastIndexOf('>');
  if (last < 0) return ['', name.trim()];
  return [
    name
      .slice(0, last)
      .split('>')
      .map((p) => p.trim())
      .join(QUALIFIED_NAME_SEPARATOR),
    name.slice(last + 1).trim(),
  ];
}

export class ProjectIndex implements StepResolver {
  /** Page path to its files, one per suffix that exists. */
  private readonly pages = new Map<string, Map<string, IndexedPage>>();
  private readonly pageFiles = new Map<string, IndexedPage>();
  private readonly customFunctions = new Map<string, IndexedFunction[]>();
  private readonly apis = new Map<string, IndexedApi[]>();
  private readonly authFiles = new Set<string>();
  /** Files that could not be read or understood, with the reason. */
  readonly problems = new Map<string, string>();

  private constructor(private readonly files: ProjectFiles) {}

  /** Reads every page, component, custom-function and API file of the project once. */
  static async build(files: ProjectFiles): Promise<ProjectIndex> {
    const index = new ProjectIndex(files);
    const paths: string[] = [];
    for (const folder of [PAGE_FOLDER, API_FOLDER, CUSTOM_FUNCTION_FOLDER, API_AUTH_FOLDER])
      await collect(files, folder, paths);
    await Promise.all(paths.map((path) => index.refresh(path)));
    return index;
  }

  /**
   * Reads what changed at a project-relative path again: a file is read again or forgotten when
   * it is gone; any other path is taken for a folder, whose indexed files are all read again.
   */
  async refresh(path: string): Promise<void> {
    const kind = indexedKindOf(path);
    if (!kind) {
      await this.refreshFolder(path.replace(/\/+$/, ''));
      return;
    }
    let text: string;
    try {
      text = await this.files.read(path);
    } catch {
      this.forget(path);
      return;
    }
    this.forget(path);
    try {
      this.add(path, kind, text);
    } catch (error) {
      this.problems.set(path, error instanceof Error ? error.message : String(error));
    }
  }

  /** Reads again every path a file watcher reported, absolute or relative to `projectDir`. */
  async refreshChanged(paths: readonly string[], projectDir?: string): Promise<void> {
    const relative = paths.map((path) => (projectDir ? projectRelativePath(projectDir, path) : path));
    await Promise.all(relative.filter((path): path is string => path !== undefined).map((path) => this.refresh(path)));
  }

  private async refreshFolder(folder: string): Promise<void> {
    const inside = (file: string) => folder === '' || file.startsWith(`${folder}/`);
    const known = [
      ...this.pageFiles.keys(),
      ...this.customFunctions.keys(),
      ...this.apis.keys(),
      ...this.authFiles,
      ...this.problems.keys(),
    ];
    known.filter(inside).forEach((file) => this.forget(file));
    const found: string[] = [];
    await collect(this.files, folder, found);
    await Promise.all(found.map((file) => this.refresh(file)));
  }

  /** Forgets a file that was removed (or is about to be read again). */
  forget(path: string): void {
    this.problems.delete(path);
    const page = this.pageFiles.get(path);
    if (page) {
      this.pageFiles.delete(path);
      const byPath = this.pages.get(page.pagePath);
      byPath?.forEach((entry, suffix) => entry.file === path && byPath.delete(suffix));
      if (byPath && byPath.size === 0) this.pages.delete(page.pagePath);
    }
    this.customFunctions.delete(path);
    this.apis.delete(path);
    this.authFiles.delete(path);
  }

  private add(path: string, kind: FileKind, text: string): void {
    if (kind === 'auth') {
      this.authFiles.add(path);
      return;
    }
    if (kind === 'api') {
      const prefix = qualifiedPathOf(path, API_FOLDER, [API_SUFFIX]);
      const entries = readApiFile(text).apis.map((api) => ({
        qualifiedName: `${prefix}${QUALIFIED_NAME_SEPARATOR}${api.name}`,
        file: path,
        params: api.params,
      }));
      this.apis.set(path, entries);
      return;
    }
    const outline = readPageOutline(text);
    if (kind === 'function') {
      const prefix = qualifiedPathOf(path, CUSTOM_FUNCTION_FOLDER, [FUNCTION_SUFFIX]);
      this.customFunctions.set(
        path,
        outline.functions.map((fn) => ({
          ...fn,
          qualifiedName: `${prefix}${QUALIFIED_NAME_SEPARATOR}${fn.name}`,
          file: path,
        })),
      );
      return;
    }
    const suffix = suffixOf(path, PAGE_SUFFIXES)!;
    const pagePath = qualifiedPathOf(path, PAGE_FOLDER, PAGE_SUFFIXES);
    const page: IndexedPage = {
      file: path,
      pagePath,
      testCaseType: MOBILE_SUFFIXES.includes(suffix) ? 'mobile' : 'web',
      elements: outline.elements,
      functions: outline.functions.map((fn) => ({
        ...fn,
        qualifiedName: `${pagePath}${QUALIFIED_NAME_SEPARATOR}${fn.name}`,
        file: path,
      })),
    };
    this.pageFiles.set(path, page);
    const byPath = this.pages.get(pagePath) ?? new Map<string, IndexedPage>();
    byPath.set(suffix, page);
    this.pages.set(pagePath, byPath);
  }

  /** The page a page path names: the first of the suffixes, in their order, that exists. */
  page(pagePath: string): IndexedPage | undefined {
    const byPath = this.pages.get(pagePath);
    if (!byPath) return undefined;
    for (const suffix of PAGE_SUFFIXES) {
      const page = byPath.get(suffix);
      if (page) return page;
    }
    return undefined;
  }

  allPages(): IndexedPage[] {
    return [...this.pageFiles.values()];
  }

  allApis(): IndexedApi[] {
    return [...this.apis.values()].flat();
  }

  /** The project-relative paths of the API authorization files, sorted. */
  allAuthFiles(): string[] {
    return [...this.authFiles].sort();
  }

  allCustomFunctions(): IndexedFunction[] {
    return [...this.customFunctions.values()].flat();
  }

  findFunction(
    name: string,
    functionType: string | undefined,
    testCaseType: TestCaseType,
  ): IndexedFunction | undefined {
    if (functionType !== undefined) {
      const kind = testCaseType === 'mobile' ? 'mobile' : 'web';
      const pool = [
        ...this.allPages()
          .filter((page) => page.testCaseType === kind)
          .flatMap((page) => page.functions),
        ...this.allCustomFunctions(),
      ];
      const [pagePath, bare] = splitQualifiedName(name);
      const qualified = pagePath ? `${pagePath}${QUALIFIED_NAME_SEPARATOR}${bare}` : bare;
      return pool.find((fn) => fn.type === functionType && (fn.qualifiedName === qualified || fn.name === qualified));
    }
    const [pagePath, bare] = splitQualifiedName(name);
    if (!pagePath) return undefined;
    return this.page(pagePath)?.functions.find((fn) => fn.name === bare);
  }

  /** The element a name refers to: qualified "auth > Login > user", or bare on `currentPage`. */
  element(name: string, currentPage?: string): PageElement | undefined {
    const [pagePath, bare] = splitQualifiedName(name);
    const page = this.page(pagePath || currentPage || '');
    return page?.elements.find((element) => element.name === bare && element.error === undefined);
  }

  hasElement(name: string, currentPage?: string): boolean {
    return this.element(name, currentPage) !== undefined;
  }

  api(name: string): IndexedApi | undefined {
    const [prefix, bare] = splitQualifiedName(name);
    const qualified = `${prefix}${QUALIFIED_NAME_SEPARATOR}${bare}`;
    return this.allApis().find((api) => api.qualifiedName === qualified);
  }

  hasApi(name: string): boolean {
    return this.api(name) !== undefined;
  }
}

async function collect(files: ProjectFiles, folder: string, into: string[]): Promise<void> {
  let entries: DirEntry[];
  try {
    entries = await files.list(folder);
  } catch {
    return;
  }
  for (const entry of entries) {
    const path = `${folder}/${entry.name}`;
    if (entry.isDirectory) await collect(files, path, into);
    else if (indexedKindOf(path)) into.push(path);
  }
}

/** "page/a.page.zelt" for "/p/page/a.page.zelt" in the project "/p"; undefined outside it. */
export function projectRelativePath(projectDir: string, path: string): string | undefined {
  const root = projectDir.replace(/\/+$/, '');
  if (path === root) return '';
  return path.startsWith(`${root}/`) ? path.slice(root.length + 1) : undefined;
}

/** Folder listing and text reading of a file system, as the shell's Fs module and node both offer. */
export interface FileSystemAccess {
  readDir(path: string): Promise<{ name: string; isDirectory: boolean }[]>;
  readTextFile(path: string): Promise<string>;
}

/** Project files below `projectDir` on a file system whose paths use "/" (Linux, node, the shell). */
export function projectFilesOn(projectDir: string, fs: FileSystemAccess): ProjectFiles {
  const root = projectDir.replace(/\/+$/, '');
  const absolute = (relative: string) => (relative === '' ? root : `${root}/${relative}`);
  return {
    list: (relativeDir) => fs.readDir(absolute(relativeDir)).catch(() => []),
    read: (relativePath) => fs.readTextFile(absolute(relativePath)),
  };
}
