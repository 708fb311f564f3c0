// Opening a file at something in it: a page function named from the node graph, a line found by
// the search. The target waits here until the file's editor shows and takes it.
import { create } from 'zustand';
import * as files from '../../backend/files';
import { splitQualifiedName } from '../../formats/steps';
import { testCaseFileOf } from '../graph';
import { projectIndexOf, relativeToProject } from './projectIndex';

export type RevealTarget = { function: string } | { line: number };

/** A line an editor is asked to show in its source view; `done` once it is shown. */
export interface LineReveal {
  line: number;
  done: () => void;
}

interface Reveals {
  targets: Record<string, RevealTarget>;
  set(path: string, target: RevealTarget): void;
  take(path: string): void;
}

export const useReveals = create<Reveals>()((set) => ({
  targets: {},
  set: (path, target) => set((state) => ({ targets: { ...state.targets, [path]: target } })),
  take: (path) =>
    set((state) => {
      const targets = { ...state.targets };
      delete targets[path];
      return { targets };
    }),
}));

/** Opens a file; its editor then shows `target`. */
export function openAt(path: string, target: RevealTarget, open: (path: string) => void): void {
  useReveals.getState().set(path, target);
  open(path);
}

function absolute(projectPath: string, relative: string): string {
  return `${projectPath.replace(/\/+$/, '')}/${relative.replace(/^\/+/, '')}`;
}

/**
 * What the node graph asks to open: a page function by its qualified name, or a stored test
 * case by its path in the project. Rejects with a text to show when it does not exist.
 */
export async function openFromGraph(
  projectPath: string,
  what: { kind: 'function' | 'testCase'; name: string },
  open: (path: string) => void,
): Promise<void> {
  if (what.kind === 'testCase') {
    const path = absolute(projectPath, testCaseFileOf(relativeToProject(projectPath, what.name)));
    if (!(await files.exists(path))) throw new Error(`The test case ${what.name} does not exist`);
    open(path);
    return;
  }
  const index = await projectIndexOf(projectPath);
  const fn = index.findFunction(what.name, undefined, 'web');
  if (!fn) {
    const [page, name] = splitQualifiedName(what.name);
    throw new Error(index.page(page) ? `${page} has no function ${name}` : `The page of ${what.name} does not exist`);
  }
  openAt(absolute(projectPath, fn.file), { function: fn.name }, open);
}
