// What a change to a page means for the project's node graph: steps bound to a function of the
// page follow its new name, parameters or page, and are unbound when it goes. Pure: the records
// come from the back end's lookups, the result is the list of updates to send.
import {
  PAGE_FOLDER,
  PAGE_SUFFIXES,
  qualifiedPathOf,
  type FunctionParam,
  type PageFunction,
} from '../../formats/steps';

const SEPARATOR = ' > ';

/** A function node as the lookups answer it (only what the plans read). */
export interface BoundNode {
  id: number;
  node_id: string;
  label: string;
  file_path: string;
  function_arguments: unknown[];
}

export interface NodeUpdate {
  fnId: number;
  changes: { label?: string; status?: string; file_path?: string; function_arguments?: unknown[] };
  /** The function node whose steps lose the test case they were saved to. */
  clearTestCaseOf?: string;
}

/** "auth > Login" for "page/auth/Login.page.zelt" (a project-relative path). */
export function pagePathOf(relativePath: string): string {
  return qualifiedPathOf(relativePath, PAGE_FOLDER, PAGE_SUFFIXES);
}

export function qualifiedFunctionName(pagePath: string, name: string): string {
  return `${pagePath}${SEPARATOR}${name}`;
}

/**
 * The nodes bound to a function of this very page. The back end's lookup matches a text prefix
 * (and ignores the case of letters), so "login" also finds the nodes of "login_old" and of
 * "login > sub"; only "login > fn" belongs to the page.
 */
export function nodesOfPage(nodes: readonly BoundNode[], pagePath: string): BoundNode[] {
  const prefix = `${pagePath}${SEPARATOR}`;
  return nodes.filter(
    (node) => node.file_path.startsWith(prefix) && !node.file_path.slice(prefix.length).includes(SEPARATOR),
  );
}

const UNBOUND = { status: '0', file_path: '', function_arguments: [] as unknown[] };

/** A deleted page: every node bound to one of its functions is unbound. */
export function pageDeletedUpdates(nodes: readonly BoundNode[], pagePath: string): NodeUpdate[] {
  return nodesOfPage(nodes, pagePath).map((node) => ({
    fnId: node.id,
    changes: { ...UNBOUND },
    clearTestCaseOf: node.node_id,
  }));
}

/** A page given a new name (or folder): its nodes' function names follow. */
export function pageRenamedUpdates(nodes: readonly BoundNode[], oldPath: string, newPath: string): NodeUpdate[] {
  if (oldPath === newPath) return [];
  return nodesOfPage(nodes, oldPath).map((node) => ({
    fnId: node.id,
    changes: { file_path: newPath + node.file_path.slice(oldPath.length) },
  }));
}

/** What happened to one function of a page between its saved and its new text. */
export type FunctionChange =
  { kind: 'deleted'; name: string } | { kind: 'changed'; name: string; newName: string; params: FunctionParam[] };

function sameParams(a: readonly FunctionParam[], b: readonly FunctionParam[]): boolean {
  return a.length === b.length && a.every((p, i) => p.name === b[i].name && p.type === b[i].type);
}

/**
 * The functions that were deleted, renamed or given other parameters. `renames` maps a saved
 * name to the name the user gave it in this editor; a name that is simply gone was deleted.
 */
export function functionChanges(
  before: readonly Pick<PageFunction, 'name' | 'params'>[],
  after: readonly Pick<PageFunction, 'name' | 'params'>[],
  renames: Readonly<Record<string, string>> = {},
): FunctionChange[] {
  const changes: FunctionChange[] = [];
  for (const fn of before) {
    const newName = renames[fn.name] ?? fn.name;
    const now = after.find((candidate) => candidate.name === newName);
    if (!now) changes.push({ kind: 'deleted', name: fn.name });
    else if (newName !== fn.name || !sameParams(fn.params, now.params)) {
      changes.push({ kind: 'changed', name: fn.name, newName, params: now.params });
    }
  }
  return changes;
}

/** The bound arguments for new parameters: kept by name where they were, empty where new. */
export function argumentsFor(params: readonly FunctionParam[], current: readonly unknown[]): unknown[] {
  return params.map((param) => {
    const kept = current.find(
      (arg) => typeof arg === 'object' && arg !== null && (arg as { name?: unknown }).name === param.name,
    );
    return kept ?? { name: param.name, type: param.type, value: '' };
  });
}

/** The updates for the nodes bound to one changed function (found by its old qualified name). */
export function functionChangeUpdates(
  nodes: readonly BoundNode[],
  pagePath: string,
  change: FunctionChange,
): NodeUpdate[] {
  return nodes.map((node) => {
    if (change.kind === 'deleted') return { fnId: node.id, changes: { ...UNBOUND }, clearTestCaseOf: node.node_id };
    const changes: NodeUpdate['changes'] = {
      file_path: qualifiedFunctionName(pagePath, change.newName),
      function_arguments: argumentsFor(change.params, node.function_arguments),
    };
    // A node still showing the function's old name shows the new one.
    if (node.label === change.name) changes.label = change.newName;
    return { fnId: node.id, changes };
  });
}

/** Keeps a chain of renames in one editor: a → b then b → c is a → c. */
export function withRename(
  renames: Readonly<Record<string, string>>,
  from: string,
  to: string,
): Record<string, string> {
  const next = { ...renames };
  const original = Object.keys(next).find((key) => next[key] === from) ?? from;
  if (original === to) delete next[original];
  else next[original] = to;
  return next;
}
