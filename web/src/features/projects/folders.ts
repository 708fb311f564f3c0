// What the picker says about a recent project whose folder is not there as a folder.
import type { FolderState } from '../../backend/files';

export interface NamedFolder {
  name: string;
  path: string;
}

/** The plain reason a project cannot open from its folder; null when the folder is fine. */
export function folderProblem(project: NamedFolder, state: FolderState): string | null {
  if (state === 'missing') return `"${project.name}" cannot be opened: its folder ${project.path} is missing.`;
  if (state === 'not-a-folder') return `"${project.name}" cannot be opened: ${project.path} is not a folder.`;
  return null;
}

/** The short mark beside a recent project whose folder is not usable. */
export function folderMark(state: FolderState): string {
  return state === 'missing' ? 'Missing' : state === 'not-a-folder' ? 'Not a folder' : '';
}
