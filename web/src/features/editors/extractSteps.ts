// What the extract dialog needs from the project when it is started in a test case: the page
// functions it checks proposals against (read from their files, with the page's own bare names
// made whole so they compare with a test case's steps), the pages a new function may go to, and
// the writing of a new function into its page.
import * as files from '../../backend/files';
import {
  QUALIFIED_NAME_SEPARATOR,
  defaultCatalog,
  readPageFile,
  splitQualifiedName,
  writePageFile,
  type Catalog,
  type PageFunction,
  type ProjectIndex,
  type Step,
  type StepPart,
  type TestCaseType,
} from '../../formats/steps';
import type { FunctionLike, NewFunctionPlan, PageChoice, StepLike } from '../graph';

export interface ExtractFiles {
  read(path: string): Promise<string>;
  write(path: string, text: string): Promise<void>;
}

export const shellFiles: ExtractFiles = { read: files.readText, write: files.writeText };

function absolute(projectPath: string, relative: string): string {
  return `${projectPath.replace(/\/+$/, '')}/${relative}`;
}

/** The pages of the test case's kind, by their " > " names, as the dialog offers them. */
export function pageChoices(projectPath: string, index: ProjectIndex, testCaseType: TestCaseType): PageChoice[] {
  const kind = testCaseType === 'mobile' ? 'mobile' : 'web';
  return index
    .allPages()
    .filter((page) => page.testCaseType === kind)
    .map((page) => ({ qualifiedName: page.pagePath, path: absolute(projectPath, page.file) }))
    .sort((a, b) => a.qualifiedName.localeCompare(b.qualifiedName));
}

/**
 * A page function's body as a test case would write it: bare element names and bare calls of the
 * page's own functions get the page's name in front.
 */
export function qualifiedBody(steps: readonly Step[], pagePath: string, ownFunctions: ReadonlySet<string>): Step[] {
  const whole = (name: string) => `${pagePath}${QUALIFIED_NAME_SEPARATOR}${name}`;
  const part = (p: StepPart): StepPart => {
    if (p.isVariable) return p;
    if (p.type === 'element' && !p.value.includes('>')) return { ...p, value: whole(p.value) };
    if (p.type === 'custom_function' && p.functionType === undefined && ownFunctions.has(p.value.trim()))
      return { ...p, value: whole(p.value.trim()) };
    return p;
  };
  return steps.map((step) => (step.kind === 'comment' ? step : { ...step, parts: step.parts.map(part) }));
}

/** The other way: names of the page's own elements lose the page's name, as the page writes them. */
export function pageLocalBody(steps: readonly StepLike[], pagePath: string): Step[] {
  const prefix = `${pagePath}${QUALIFIED_NAME_SEPARATOR}`;
  const part = (p: StepPart): StepPart => {
    const rest = p.value.slice(prefix.length);
    if (p.type === 'element' && !p.isVariable && p.value.startsWith(prefix) && !rest.includes('>'))
      return { ...p, value: rest };
    return p.args ? { ...p, args: p.args.map(part) } : p;
  };
  return steps.map((step) => ({ ...(step as Step), notes: [], parts: step.parts.map(part) }));
}

/**
 * Finds page functions by qualified name, reading each page file once per dialog. The file the
 * back end names wins over the index (a page may exist with several suffixes).
 */
export function functionLoader(
  projectPath: string,
  index: ProjectIndex,
  testCaseType: TestCaseType,
  io: ExtractFiles = shellFiles,
  catalog: Catalog = defaultCatalog,
) {
  const pages = new Map<string, Promise<PageFunction[]>>();
  const read = (path: string, pagePath: string) => {
    let found = pages.get(path);
    if (!found) {
      found = io.read(path).then((text) => {
        const page = readPageFile(text, { testCaseType, catalog, resolver: index, currentPage: pagePath });
        const own = new Set(page.functions.map((fn) => fn.name));
        return page.functions.map((fn) => ({ ...fn, steps: qualifiedBody(fn.steps, pagePath, own) }));
      });
      pages.set(path, found);
    }
    return found;
  };
  return async (qualifiedName: string, filePath?: string): Promise<FunctionLike | null> => {
    const known = index.findFunction(qualifiedName, undefined, testCaseType);
    const [pagePath, name] = splitQualifiedName(qualifiedName);
    if (!pagePath) return null;
    const path = filePath || (known ? absolute(projectPath, known.file) : undefined);
    if (!path) return null;
    const fn = (await read(path, pagePath)).find((f) => f.name === name);
    return fn ? { params: fn.params, steps: fn.steps } : null;
  };
}

/** Adds the planned function to the page's text; refuses a name the page has already. */
export function withNewFunction(
  text: string,
  page: PageChoice,
  plan: NewFunctionPlan,
  testCaseType: TestCaseType,
  index?: ProjectIndex,
  catalog: Catalog = defaultCatalog,
): string {
  const file = readPageFile(text, { testCaseType, catalog, resolver: index, currentPage: page.qualifiedName });
  if (file.functions.some((fn) => fn.name === plan.fn.name))
    throw new Error(`${page.qualifiedName} has a function named "${plan.fn.name}" already`);
  file.functions.push({
    name: plan.fn.name,
    params: plan.fn.params,
    steps: pageLocalBody(plan.fn.steps, page.qualifiedName),
  });
  return writePageFile(file, catalog);
}
