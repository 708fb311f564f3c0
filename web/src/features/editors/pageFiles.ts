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
  if (await files.exists(target)) throw new Error(`${target.slice(folder.length + 1)} exists already.`);
  await files.renameFile(path, target);
  const heal = autohealFolderOf(path);
  if (await files.exists(heal)) await files.renameFile(heal, autohealFolderOf(target));
  await syncPageMoved(
    projectPath,
    pagePathOf(relativeToProject(projectPath, path)),
    pagePathOf(relativeToProject(projectPath, target)),
  );
  await refreshIndex(projectPath, [relativeToProject(projectPath, path), relativeToProject(projectPath, target)]);
  return target;
}

/** Deletes a page file with its self-healing data, and unbinds its functions' nodes. */
export async function deletePage(projectPath: string, path: string): Promise<void> {
  await files.removeFile(path);
  const heal = autohealFolderOf(path);
  if (await files.exists(heal)) await files.removeFolder(heal);
  await syncPageMoved(projectPath, pagePathOf(relativeToProject(projectPath, path)), undefined);
  await refreshIndex(projectPath, [relativeToProject(projectPath, path)]);
}
