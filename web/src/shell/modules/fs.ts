import { invokeModule } from '../core';

export type { FileEntry } from '../../generated/protocol';

// The operations that answer nothing resolve with nothing.
const done = async (reply: Promise<null>): Promise<void> => void (await reply);

export const exists = (path: string) => invokeModule('Fs.exists', { path });
export const readTextFile = (path: string) => invokeModule('Fs.readTextFile', { path });
export const readBinaryFile = async (path: string): Promise<Uint8Array> =>
  Uint8Array.from(await invokeModule('Fs.readFile', { path }));
export const readDir = (path: string) => invokeModule('Fs.readDir', { path });
export const createDir = (path: string, options: { recursive?: boolean } = {}) =>
  done(invokeModule('Fs.createDir', { path, recursive: options.recursive ?? false }));
export const removeDir = (path: string, options: { recursive?: boolean } = {}) =>
  done(invokeModule('Fs.removeDir', { path, recursive: options.recursive ?? false }));
export const copyFile = (source: string, destination: string) =>
  done(invokeModule('Fs.copyFile', { source, destination }));
export const removeFile = (path: string) => done(invokeModule('Fs.removeFile', { path }));
export const renameFile = (oldPath: string, newPath: string) => done(invokeModule('Fs.rename', { oldPath, newPath }));
export const writeTextFile = (path: string, contents: string, options: { append?: boolean } = {}) =>
  done(invokeModule('Fs.writeFile', { path, text: contents, append: options.append ?? false }));
export const writeBinaryFile = (path: string, contents: Uint8Array, options: { append?: boolean } = {}) =>
  done(invokeModule('Fs.writeFile', { path, bytes: Array.from(contents), append: options.append ?? false }));
