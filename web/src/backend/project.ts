// The project model: the project's files as a tree, and its function-node database.
import type { FileNode } from '../records';
import { request } from './request';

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
export async function getFileTree(tree: FileTreeRequest): Promise<FileNode[]> {
  const root = await request('get_file_tree', {
    dirPath: tree.dirPath,
    fileTypes: tree.fileTypes,
    expandPreferences: tree.expandPreferences,
    allowAllFiles: tree.allowAllFiles ?? false,
    hideEmptyDir: tree.hideEmptyDir ?? false,
    expandAll: tree.expandAll ?? false,
  });
  return root.links ?? [];
}

/** The function-node update needs `fn_id` as a number: a text id is refused by the back end. */
export function functionNodeUpdate(params: Record<string, unknown>): Record<string, unknown> {
  const id = typeof params.fn_id === 'string' && params.fn_id.trim() !== '' ? Number(params.fn_id) : params.fn_id;
  if (typeof id !== 'number' || !Number.isSafeInteger(id)) {
    throw new Error(`fn_id must be an integer, got ${JSON.stringify(params.fn_id)}`);
  }
  return { ...params, fn_id: id };
}
