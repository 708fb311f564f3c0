// What the section trees show and allow, without touching a file: the rows of a section (one
// top row per folder when a section has several), the name a rename or a new entry gets, and
// whether a move can be made. The effects live in treeActions.ts.
import { checkNewFileName } from '../../formats/fileNames';
import { FILE_TYPES, resolveFileType } from '../../formats/fileTypes';
import type { FileNode } from '../../records';

/** A section folder as the tree shows it: its path and its listed entries. */
export interface TreeRoot {
  /** The folder's absolute path. */
  dir: string;
  heading: string;
  nodes: FileNode[];
  error?: string;
}

export type Outcome = { ok: true; path: string } | { ok: false; message: string };

const refuse = (message: string): Outcome => ({ ok: false, message });

export const isFolder = (node: FileNode): boolean => node.type === 'DIR';

export function parentOf(path: string): string {
  const at = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return at > 0 ? path.slice(0, at) : path;
}

export function nameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

export function isInside(path: string, folder: string): boolean {
  return path === folder || path.startsWith(`${folder}/`);
}

/** `path` with its leading `from` replaced by `to` (for the entries of a moved folder). */
export function movedPath(path: string, from: string, to: string): string {
  return isInside(path, from) ? `${to}${path.slice(from.length)}` : path;
}

/** The suffix of the file's type ("" for folders and files of no known type). */
export function typeSuffixOf(name: string): string {
  const type = resolveFileType(name);
  return type === 'UNKNOWN' ? '' : name.slice(name.length - FILE_TYPES[type].suffix.length);
}

/** The part of a name a rename edits: files keep their type's suffix. */
export function editableName(node: FileNode): string {
  return isFolder(node) ? node.name : node.name.slice(0, node.name.length - typeSuffixOf(node.name).length);
}

// Folders the file tree never shows (test case images, attachments, self-healing data).
function reservedFolderName(name: string): boolean {
  return (
    name === 'snapshots' || name === 'qv__autoheal' || name.startsWith('__images_') || name.startsWith('__attachments_')
  );
}

/** Why `name` cannot be an entry of a folder holding `siblings`, or undefined. */
function clashWith(name: string, siblings: readonly FileNode[], except?: FileNode): string | undefined {
  // Letter case alone does not tell two names apart on the systems a project is shared with.
  const lower = name.toLowerCase();
  const clash = siblings.find((entry) => entry !== except && entry.name.toLowerCase() === lower);
  return clash ? `“${clash.name}” exists already in this folder.` : undefined;
}

/** The checked file or folder name for a typed one (`suffix` "" for a folder). */
function checkedName(typed: string, suffix: string, folder: boolean): Outcome {
  const check = checkNewFileName(typed, suffix);
  if (!check.ok) return refuse(check.message.replace('the file', folder ? 'the folder' : 'the file'));
  if (folder && reservedFolderName(check.fileName)) {
    return refuse(`“${check.fileName}” is kept for test images and self-healing data; choose another name.`);
  }
  return { ok: true, path: check.fileName };
}

/**
 * The new path of `node` renamed to `typed` within its folder. A file keeps its type's
 * suffix (typed or not). The same name answers the node's own path.
 */
export function renameOutcome(node: FileNode, typed: string, siblings: readonly FileNode[]): Outcome {
  const checked = checkedName(typed, isFolder(node) ? '' : typeSuffixOf(node.name), isFolder(node));
  if (!checked.ok) return checked;
  if (checked.path === node.name) return { ok: true, path: node.path };
  const clash = clashWith(checked.path, siblings, node);
  return clash ? refuse(clash) : { ok: true, path: `${parentOf(node.path)}/${checked.path}` };
}

/** The path of a new folder named `typed` in a folder holding `siblings`. */
export function newFolderOutcome(parent: string, typed: string, siblings: readonly FileNode[]): Outcome {
  const checked = checkedName(typed, '', true);
  if (!checked.ok) return checked;
  const clash = clashWith(checked.path, siblings);
  return clash ? refuse(clash) : { ok: true, path: `${parent}/${checked.path}` };
}

/** The name of a new file of `type` typed as `typed` (a free name is found later). */
export function newFileOutcome(typed: string, type: string): Outcome {
  return checkedName(typed, FILE_TYPES[type]?.suffix ?? '', false);
}

/**
 * Where `node` goes when moved into `target` (a folder's path) of the same section folder
 * `root`, whose entries are `targetEntries`. Moving into the folder it is in answers its own
 * path: nothing to do.
 */
export function moveOutcome(node: FileNode, target: string, root: string, targetEntries: readonly FileNode[]): Outcome {
  if (parentOf(node.path) === target) return { ok: true, path: node.path };
  if (isFolder(node) && isInside(target, node.path)) return refuse(`A folder cannot be moved into itself.`);
  if (!isInside(node.path, root) || !isInside(target, root)) {
    return refuse('Entries move only within their own section folder.');
  }
  const clash = clashWith(node.name, targetEntries);
  return clash ? refuse(clash) : { ok: true, path: `${target}/${node.name}` };
}

/** The entries listed in a folder of the roots (the root's own for its path); [] when unknown. */
export function entriesOf(roots: readonly TreeRoot[], folder: string): FileNode[] {
  for (const root of roots) {
    if (root.dir === folder) return root.nodes;
    if (!isInside(folder, root.dir)) continue;
    let level: FileNode[] = root.nodes;
    for (;;) {
      const next = level.find((node) => isFolder(node) && isInside(folder, node.path));
      if (!next) return [];
      if (next.path === folder) return next.links ?? [];
      level = next.links ?? [];
    }
  }
  return [];
}

/** The section folder holding `path`. */
export function rootOf(roots: readonly TreeRoot[], path: string): TreeRoot | undefined {
  return roots.find((root) => isInside(path, root.dir));
}

/** Every file below `nodes` (for a folder's delete, move and the count in its question). */
export function filesBelow(nodes: readonly FileNode[]): FileNode[] {
  const found: FileNode[] = [];
  const stack = [...nodes];
  while (stack.length > 0) {
    const node = stack.pop()!;
    if (isFolder(node)) stack.push(...(node.links ?? []));
    else found.push(node);
  }
  return found;
}

// The types a new file in each section folder can have, where a section spans several.
const FOLDER_TYPES: Record<string, string[]> = {
  test: ['WEB_TEST_CASE', 'API_TEST_CASE', 'MOBILE_TEST_CASE'],
  api: ['APIS'],
  'api-auth': ['API_AUTH'],
  'custom-functions/hooks': ['HOOKS'],
  'custom-functions/functions': ['FUNCTION'],
  'test-suite': ['TEST_SUITE'],
  'run-profile': ['RUN_PROFILE'],
  'db-config': ['DATABASE'],
  'data-store': ['CSV_DATA', 'DATABASE_QUERY'],
  'test-data': ['TEST_DATA', 'TEST_DATA_GROUP'],
  environment: ['ENVIRONMENT', 'MOBILE_APPS', 'DEVICE_CLOUD'],
  'global-data': ['URL_CONSTANTS', 'CONSTANTS', 'SECRETS'],
  'csv-config': ['CSV_IMPORT_CONFIG'],
  'jira-config': ['IMPORT_CONFIG'],
};

/** The types offered for a new file in section folder `folder` among the section's `types`. */
export function newFileTypes(folder: string, types: readonly string[]): string[] {
  const own = FOLDER_TYPES[folder];
  const offered = own ? own.filter((type) => types.includes(type)) : [...types];
  return offered.filter((type) => FILE_TYPES[type]?.suffix);
}
