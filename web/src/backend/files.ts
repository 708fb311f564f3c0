// Files and folders through the shell: how the interface reads and writes every project file,
// the file dialogs and change notices.
import * as dialog from '../shell/modules/dialog';
import * as fs from '../shell/modules/fs';
import * as path from '../shell/modules/path';
import * as fswatch from '../shell/modules/fswatch';
import type { UnlistenFn } from '../shell/core';

export type { DialogFilter } from '../shell/modules/dialog';
export type { WatchEvent } from '../shell/modules/fswatch';

export const exists = (file: string): Promise<boolean> => fs.exists(file);
export const readText = (file: string): Promise<string> => fs.readTextFile(file);
export const writeText = (file: string, text: string): Promise<void> => fs.writeTextFile(file, text);
export const createFolder = (folder: string): Promise<void> => fs.createDir(folder, { recursive: true });
export const removeFolder = (folder: string): Promise<void> => fs.removeDir(folder, { recursive: true });
export const removeFile = (file: string): Promise<void> => fs.removeFile(file);
export const copyFile = (source: string, target: string): Promise<void> => fs.copyFile(source, target);
export const renameFile = (from: string, to: string): Promise<void> => fs.renameFile(from, to);
/** What is at a path that should be a folder. */
export type FolderState = 'folder' | 'missing' | 'not-a-folder';

/** Whether `path` is a folder that can be read, is missing, or is something else (a file...). */
export async function folderState(path: string): Promise<FolderState> {
  if (!(await fs.exists(path))) return 'missing';
  try {
    await fs.readDir(path);
    return 'folder';
  } catch {
    return 'not-a-folder';
  }
}

/** The entries of one folder (not its subfolders). */
export const listFolder = (folder: string): Promise<{ name: string; isDirectory: boolean }[]> => fs.readDir(folder);

export const joinPath = (...parts: string[]): Promise<string> => path.join(...parts);
export const appDataFolder = (): Promise<string> => path.appDataDir();
export const appCacheFolder = (): Promise<string> => path.appCacheDir();

/** Asks for one folder; null when cancelled. */
export async function chooseFolder(title: string): Promise<string | null> {
  const chosen = await dialog.open({ title, directory: true });
  return typeof chosen === 'string' ? chosen : null;
}

/** Asks for one file; null when cancelled. */
export async function chooseFile(
  title: string,
  defaultPath: string,
  filters: dialog.DialogFilter[],
): Promise<string | null> {
  const chosen = await dialog.open({ title, defaultPath, filters });
  return typeof chosen === 'string' ? chosen : null;
}

/** Reports changes under a folder and everything in it; returns the stop function. */
export function watchFolder(folder: string, onChange: (events: fswatch.WatchEvent[]) => void): Promise<UnlistenFn> {
  return fswatch.watch(folder, onChange, { recursive: true });
}

export const readBytes = (file: string): Promise<Uint8Array> => fs.readBinaryFile(file);
export const writeBytes = (file: string, bytes: Uint8Array): Promise<void> => fs.writeBinaryFile(file, bytes);

/** Asks where to save a file; null when cancelled. */
export function chooseSaveFile(
  title: string,
  defaultPath: string,
  filters: dialog.DialogFilter[],
): Promise<string | null> {
  return dialog.save({ title, defaultPath, filters });
}
