// Renaming and deleting a page file: the file, its self-healing data beside it
// ("qv__autoheal/<page>/"), and the node-graph rows bound to its functions.
import * as files from '../../backend/files';
import { PAGE_SUFFIXES } from '../../formats/steps';
import { pagePathOf } from './graphPlan';
import { syncPageMoved } from './graphSync';
import { refreshIndex, relativeToProject } from './projectIndex';

const AUTOHEAL_FOLDER = 'qv__autoheal';

function split(path: string): { folder: string; name: string } {
  const at = path.lastIndexOf('/');
  return { folder: path.slice(0, at), name: path.slice(at + 1) };
}

/** The file's suffix among the page suffixes ("" when it has none of them). */
export function pageSuffixOf(name: string): string {
  const lower = name.toLowerCase();
  return PAGE_SUFFIXES.find((suffix) => lower.endsWith(suffix)) ?? '';
}

/** The page's name: the file name without its page suffix. */
export function pageNameOf(path: string): string {
  const { name } = split(path);
  return name.slice(0, name.length - pageSuffixOf(name).length);
}

/** Why a new page name cannot be taken, or undefined when it can. */
export function pageNameProblem(name: string): string | undefined {
  const trimmed = name.trim();
  if (trimmed === '') return 'Enter a name.';
  if (/[\\/]/.test(trimmed) || trimmed === '.' || trimmed === '..') return 'Enter a name without folders.';
  if (trimmed.includes(' > ')) return 'A name cannot hold " > ".';
  return undefined;
}

export function autohealFolderOf(path: string): string {
  const { folder } = split(path);
  return `${folder}/${AUTOHEAL_FOLDER}/${pageNameOf(path)}`;
}

/** Gives a page file a new name in its folder; answers the new path. */
export async function renamePage(projectPath: string, path: string, newName: string): Promise<string> {
  const problem = pageNameProblem(newName);
  if (problem) throw new Error(problem);
  const { folder, name } = split(path);
  const target = `${folder}/${newName.trim()}${name.slice(name.length - pageSuffixOf(name).length)}`;
  if (target === path) return path;
  await movePage(projectPath, path, target);
  return target;
}

/** Moves a page file to another name or folder with its self-healing data; the graph follows. */
export async function movePage(projectPath: string, path: string, target: string): Promise<void> {
  if (await files.exists(target)) throw new Error(`${split(target).name} exists already.`);
  await files.renameFile(path, target);
  const heal = autohealFolderOf(path);
  if (await files.exists(heal)) {
    const healTarget = autohealFolderOf(target);
    await files.createFolder(split(healTarget).folder);
    await files.renameFile(heal, healTarget);
  }
  await followPageMoves(projectPath, [[path, target]]);
}

/** Deletes a page file with its self-healing data, and unbinds its functions' nodes. */
export async function deletePage(projectPath: string, path: string): Promise<void> {
  await files.removeFile(path);
  const heal = autohealFolderOf(path);
  if (await files.exists(heal)) await files.removeFolder(heal);
  await followPageMoves(projectPath, [[path, undefined]]);
}

/**
 * Pages already moved (or deleted: no target) on disk, with a folder of theirs for one: the
 * node-graph rows bound to their functions and the project index follow.
 */
export async function followPageMoves(
  projectPath: string,
  moves: readonly (readonly [string, string | undefined])[],
): Promise<void> {
  const relative = (path: string) => relativeToProject(projectPath, path);
  for (const [from, to] of moves) {
    await syncPageMoved(
      projectPath,
      pagePathOf(relative(from)),
      to === undefined ? undefined : pagePathOf(relative(to)),
    );
  }
  await refreshIndex(
    projectPath,
    moves.flatMap(([from, to]) => (to === undefined ? [relative(from)] : [relative(from), relative(to)])),
  );
}
