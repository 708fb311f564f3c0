// What the section trees do to files: create, rename, move and delete entries through the
// back end's file wrappers. Pages go through the editors' page moves, so their self-healing
// data and the node graph follow; a test case takes its data file along; open tabs follow
// their files. Every failure is thrown with a text for the user, and the trees are read again
// afterwards so they show what is on disk.
import { errorText } from '../../backend/errors';
import * as files from '../../backend/files';
import { firstFreeName } from '../../formats/fileTypes';
import { testDataPathOf } from '../../formats/steps';
import type { FileNode } from '../../records';
import { deletePage, followPageMoves, hasUnsavedChanges, movePage, pageSuffixOf, refreshIndex } from '../editors';
import { extensionStore } from './extensions';
import { workspaceStore } from './store';
import { filesBelow, isFolder, isInside, movedPath, nameOf } from './treeModel';

/** "test/a.web.tc.zelt" for a path in the project; the path itself outside it. */
export function relativeTo(root: string, file: string): string {
  const base = root.replace(/[\\/]+$/, '');
  return file.startsWith(base + '/') || file.startsWith(base + '\\') ? file.slice(base.length + 1) : file;
}

// Files the editors' project index reads (pages, custom functions, APIs) or lists (authorizations).
const INDEXED_FOLDERS = ['page/', 'api/', 'api-auth/', 'custom-functions/'];

function isPageFile(projectPath: string, path: string): boolean {
  return pageSuffixOf(nameOf(path)) !== '' && relativeTo(projectPath, path).startsWith('page/');
}

function openFilesUnder(path: string): string[] {
  return (workspaceStore.getState().preferences?.openFiles ?? []).filter((file) => isInside(file, path));
}

function refuseUnsaved(path: string, doing: string): void {
  const unsaved = openFilesUnder(path).filter(hasUnsavedChanges).map(nameOf);
  if (unsaved.length > 0) {
    throw new Error(`Save or close ${unsaved.join(', ')} before ${doing}: it has changes that are not saved.`);
  }
}

/** Open tabs, their texts and the open folders follow a move; a delete closes the tabs. */
function followOpenFiles(from: string, to: string | null): void {
  const affected = openFilesUnder(from);
  for (const file of affected) for (const tab of extensionStore.getState().tabs) tab.onClose?.(file);
  const store = workspaceStore.getState();
  if (to === null) {
    for (const file of affected) store.closeTab(file);
    store.update((prefs) => ({
      ...prefs,
      expandPreferences: prefs.expandPreferences.filter((folder) => !isInside(folder, from)),
    }));
    return;
  }
  store.update((prefs) => ({
    ...prefs,
    openFiles: prefs.openFiles.map((file) => movedPath(file, from, to)),
    lastActiveFile: movedPath(prefs.lastActiveFile, from, to),
    expandPreferences: prefs.expandPreferences.map((folder) => movedPath(folder, from, to)),
  }));
  workspaceStore.setState((state) => ({
    contents: Object.fromEntries(
      Object.entries(state.contents).map(([file, text]) => [movedPath(file, from, to), text]),
    ),
  }));
}

async function refreshIndexFor(projectPath: string, paths: string[]): Promise<void> {
  const indexed = paths.filter((path) =>
    INDEXED_FOLDERS.some((folder) => relativeTo(projectPath, path).startsWith(folder)),
  );
  if (indexed.length > 0) await refreshIndex(projectPath, indexed);
}

async function settle(action: () => Promise<void>): Promise<void> {
  try {
    await action();
  } finally {
    workspaceStore.getState().folderChanged();
  }
}

/**
 * Moves or renames `node` to `target` (its new path; the caller has checked the name and
 * the entries it knows of). Nothing changes when the move cannot be made.
 */
export async function relocate(projectPath: string, node: FileNode, target: string): Promise<void> {
  if (target === node.path) return;
  const what = isFolder(node) ? 'folder' : 'file';
  refuseUnsaved(node.path, `moving the ${what}`);
  // A different letter case of the same name is the same entry on some systems.
  if (target.toLowerCase() !== node.path.toLowerCase() && (await files.exists(target))) {
    throw new Error(`“${nameOf(target)}” exists already in that folder.`);
  }
  await settle(async () => {
    try {
      if (isPageFile(projectPath, node.path)) {
        await movePage(projectPath, node.path, target);
      } else {
        await files.renameFile(node.path, target);
        await moveCompanion(node, target);
        const pages = isFolder(node)
          ? filesBelow(node.links ?? []).filter((file) => isPageFile(projectPath, file.path))
          : [];
        if (pages.length > 0) {
          await followPageMoves(
            projectPath,
            pages.map((page) => [page.path, movedPath(page.path, node.path, target)] as const),
          );
        }
        await refreshIndexFor(projectPath, [node.path, target]);
      }
    } catch (error) {
      throw new Error(`Could not move ${nameOf(node.path)}: ${errorText(error)}`);
    } finally {
      if (!(await files.exists(node.path))) followOpenFiles(node.path, target);
    }
  });
}

// A test case's data file lies beside it under the same name and goes where it goes.
async function moveCompanion(node: FileNode, target: string): Promise<void> {
  const data = testDataPathOf(node.path);
  if (isFolder(node) || data === node.path || !(await files.exists(data))) return;
  const dataTarget = testDataPathOf(target);
  if (await files.exists(dataTarget)) {
    throw new Error(`the test case moved, but its data file stayed: “${nameOf(dataTarget)}” exists already.`);
  }
  await files.renameFile(data, dataTarget);
}

/** Deletes a file (with a test case's data file, a page's self-healing data) or a folder. */
export async function deleteEntry(projectPath: string, node: FileNode): Promise<void> {
  await settle(async () => {
    try {
      if (isPageFile(projectPath, node.path)) {
        await deletePage(projectPath, node.path);
      } else if (isFolder(node)) {
        await files.removeFolder(node.path);
        const pages = filesBelow(node.links ?? []).filter((file) => isPageFile(projectPath, file.path));
        if (pages.length > 0)
          await followPageMoves(
            projectPath,
            pages.map((page) => [page.path, undefined] as const),
          );
        await refreshIndexFor(projectPath, [node.path]);
      } else {
        await files.removeFile(node.path);
        const data = testDataPathOf(node.path);
        if (data !== node.path && (await files.exists(data))) await files.removeFile(data);
        await refreshIndexFor(projectPath, [node.path]);
      }
    } catch (error) {
      throw new Error(`Could not delete ${nameOf(node.path)}: ${errorText(error)}`);
    } finally {
      if (!(await files.exists(node.path))) followOpenFiles(node.path, null);
    }
  });
}

/** Creates an empty file named `fileName` in `folder` (under a free name) and opens it. */
export async function createFile(folder: string, fileName: string): Promise<string> {
  let path = '';
  await settle(async () => {
    try {
      await files.createFolder(folder);
      path = await firstFreeName(folder, fileName, files.exists);
      await files.writeText(path, '');
    } catch (error) {
      throw new Error(`Could not create ${fileName}: ${errorText(error)}`);
    }
  });
  // A new authorization is offered to the API editors at once, before it is first saved.
  const project = workspaceStore.getState().project;
  if (project) await refreshIndexFor(project.path, [path]);
  await workspaceStore.getState().openFile(path);
  return path;
}

export async function createFolder(path: string): Promise<void> {
  if (await files.exists(path)) throw new Error(`“${nameOf(path)}” exists already in this folder.`);
  await settle(async () => {
    try {
      await files.createFolder(path);
    } catch (error) {
      throw new Error(`Could not create the folder ${nameOf(path)}: ${errorText(error)}`);
    }
  });
}
