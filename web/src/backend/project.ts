// The project model: the project's files as a tree, and its function-node database.
import { invoke } from '../shell/core';
import type { FileNode } from '../records';
import { call } from './errors';

export interface FileTreeRequest {
  dirPath: string;
  /** File type name to suffix: only these files are listed. */
  fileTypes: Record<string, string>;
  expandPreferences: string[];
  allowAllFiles?: boolean;
  hideEmptyDir?: boolean;
  expandAll?: boolean;
}

/** The nodes under a folder (the returned record's `links`). */
export async function getFileTree(request: FileTreeRequest): Promise<FileNode[]> {
  const tree = await call('get_file_tree', () =>
    invoke('get_file_tree', {
      dirPath: request.dirPath,
      fileTypes: request.fileTypes,
      expandPreferences: request.expandPreferences,
      allowAllFiles: request.allowAllFiles ?? false,
      hideEmptyDir: request.hideEmptyDir ?? false,
      expandAll: request.expandAll ?? false,
    }),
  );
  return tree.links ?? [];
}

/** The function-node update needs `fn_id` as a number: a text id is refused by the back end. */
export function functionNodeUpdate(params: Record<string, unknown>): Record<string, unknown> {
  const id = typeof params.fn_id === 'string' && params.fn_id.trim() !== '' ? Number(params.fn_id) : params.fn_id;
  if (typeof id !== 'number' || !Number.isSafeInteger(id)) {
    throw new Error(`fn_id must be an integer, got ${JSON.stringify(params.fn_id)}`);
  }
  return { ...params, fn_id: id };
}
