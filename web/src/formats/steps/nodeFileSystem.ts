// node's file system behind the project-file interface, for the command line and the tests.

import { readdir, readFile } from 'node:fs/promises';
import type { FileSystemAccess } from './projectIndex';

export const nodeFileSystem: FileSystemAccess = {
  readDir: async (path) =>
    (await readdir(path, { withFileTypes: true })).map((entry) => ({
      name: entry.name,
      isDirectory: entry.isDirectory(),
    })),
  readTextFile: (path) => readFile(path, 'utf8'),
};
