// The back end's file tree (nested `links`) as the flat item map the tree view reads: one
// root item per section folder, then every node under its path (paths are unique, since they
// are absolute, so the trees of all section folders share one map).
import type { FileNode } from '../records';

export interface FileTreeItem {
  index: string;
  isFolder: boolean;
  children: string[];
  data: FileNode;
}

export function treeRootId(folder: string): string {
  // A path never begins with "root:", so a root cannot collide with a node.
  return `root:${folder}`;
}

export function isFolderNode(node: FileNode): boolean {
  return node.type === 'DIR';
}

/** Adds the items of one section folder's tree to `items`; returns them for chaining. */
export function addTreeItems(
  items: Record<string, FileTreeItem>,
  folder: string,
  nodes: FileNode[],
): Record<string, FileTreeItem> {
  const visit = (node: FileNode): string => {
    const children = isFolderNode(node) ? (node.links ?? []).map(visit) : [];
    items[node.path] = { index: node.path, isFolder: isFolderNode(node), children, data: node };
    return node.path;
  };
  const root = treeRootId(folder);
  items[root] = {
    index: root,
    isFolder: true,
    children: nodes.map(visit),
    data: { name: folder, path: root, type: 'DIR' },
  };
  return items;
}
