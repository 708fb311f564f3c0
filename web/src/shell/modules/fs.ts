import { invokeModule } from '../core';

export interface FileEntry {
  name: string;
  path: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

export const exists = (path: string): Promise<boolean> => invokeModule('Fs', 'exists', { path });
export const readTextFile = (path: string): Promise<string> => invokeModule('Fs', 'readTextFile', { path });
export const readBinaryFile = async (path: string): Promise<Uint8Array> =>
  Uint8Array.from(await invokeModule<number[]>('Fs', 'readFile', { path }));
export const readDir = (path: string): Promise<FileEntry[]> => invokeModule('Fs', 'readDir', { path });
export const createDir = (path: string, options: { recursive?: boolean } = {}): Promise<void> =>
  invokeModule('Fs', 'createDir', { path, recursive: options.recursive ?? false });
export const removeDir = (path: string, options: { recursive?: boolean } = {}): Promise<void> =>
  invokeModule('Fs', 'removeDir', { path, recursive: options.recursive ?? false });
export const copyFile = (source: string, destination: string): Promise<void> =>
  invokeModule('Fs', 'copyFile', { source, destination });
export const removeFile = (path: string): Promise<void> => invokeModule('Fs', 'removeFile', { path });
export const renameFile = (oldPath: string, newPath: string): Promise<void> =>
  invokeModule('Fs', 'rename', { oldPath, newPath });
export const writeTextFile = (path: string, contents: string, options: { append?: boolean } = {}): Promise<void> =>
  invokeModule('Fs', 'writeFile', { path, text: contents, append: options.append ?? false });
export const writeBinaryFile = (
  path: string,
  contents: Uint8Array,
  options: { append?: boolean } = {},
): Promise<void> =>
  invokeModule('Fs', 'writeFile', { path, bytes: Array.from(contents), append: options.append ?? false });
