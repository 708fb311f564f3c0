// The open section's folders as one keyboard-driven tree (a top row per folder when the
// section has several): a file opens in a tab; entries are created, renamed, moved (by drag,
// or Ctrl+X then Ctrl+V) and deleted from the tree and its context menu.
import { useCallback, useMemo, useRef, useState } from 'react';
import { errorText } from '../../backend/errors';
import { copyText, openExternal } from '../../backend/platform';
import { FILE_TYPES, resolveFileType, sectionTypes, type NavSection } from '../../formats/fileTypes';
import type { FileNode } from '../../records';
import {
  ContextMenu,
  TreeView,
  notify,
  type MenuItem,
  type TreeAccess,
  type TreeRow,
  type TreeViewControl,
} from '../../ui';
import './sectionTrees.css';
import { useWorkspace, workspaceStore } from './store';
import { createFile, createFolder, deleteEntry, relativeTo, relocate } from './treeActions';
import { ConfirmDelete, NewEntryDialog } from './TreeDialogs';
import {
  editableName,
  entriesOf,
  filesBelow,
  isFolder,
  moveOutcome,
  nameOf,
  newFileOutcome,
  newFileTypes,
  newFolderOutcome,
  parentOf,
  renameOutcome,
  rootOf,
  type TreeRoot,
} from './treeModel';

export { relativeTo } from './treeActions';

const ACCESS: TreeAccess<FileNode> = {
  id: (node) => node.path,
  label: (node) => node.name,
  children: (node) => (isFolder(node) ? (node.links ?? []) : undefined),
};

const NO_FOLDERS: string[] = [];

type Dialog = { kind: 'file' | 'folder'; folder: string } | { kind: 'delete'; node: FileNode } | null;

export function SectionTrees({ projectPath, section }: { projectPath: string; section: NavSection }) {
  const trees = useWorkspace((state) => state.trees);
  const expandPreferences = useWorkspace((state) => state.preferences?.expandPreferences ?? NO_FOLDERS);
  const active = useWorkspace((state) => state.preferences?.lastActiveFile ?? '');
  const automationTypes = useWorkspace((state) => state.project?.automation_types);
  const [collapsedRoots, setCollapsedRoots] = useState<ReadonlySet<string>>(new Set());
  const [menu, setMenu] = useState<{ node: FileNode | null; at: { x: number; y: number } } | null>(null);
  const [dialog, setDialog] = useState<Dialog>(null);
  const control = useRef<TreeViewControl | null>(null);

  const roots: TreeRoot[] = useMemo(
    () => trees.map((tree) => ({ dir: tree.dir, heading: tree.heading, nodes: tree.nodes, error: tree.error })),
    [trees],
  );
  const several = roots.length > 1;
  const rootDirs = useMemo(() => new Set(roots.map((root) => root.dir)), [roots]);
  // With several folders, each is a top row of its own (open unless closed in this panel).
  const topNodes: FileNode[] = useMemo(
    () =>
      several
        ? roots.map((root) => ({ name: root.heading, path: root.dir, key: root.dir, type: 'DIR', links: root.nodes }))
        : (roots[0]?.nodes ?? []),
    [roots, several],
  );
  const expanded = useMemo(() => {
    const open = new Set(expandPreferences);
    if (several) for (const root of roots) if (!collapsedRoots.has(root.dir)) open.add(root.dir);
    return open;
  }, [expandPreferences, roots, several, collapsedRoots]);

  const isRoot = (node: FileNode | null) => node === null || rootDirs.has(node.path);
  const folderOf = (node: FileNode | null): string | undefined =>
    node === null ? (several ? undefined : roots[0]?.dir) : isFolder(node) ? node.path : parentOf(node.path);
  const shown = (path: string) => relativeTo(projectPath, path);

  const onToggle = useCallback(
    (node: FileNode, open: boolean) => {
      if (rootDirs.has(node.path)) {
        setCollapsedRoots((current) => {
          const next = new Set(current);
          if (open) next.delete(node.path);
          else next.add(node.path);
          return next;
        });
      } else workspaceStore.getState().setExpanded(node.path, open);
    },
    [rootDirs],
  );

  const rename = async (node: FileNode, typed: string) => {
    const outcome = renameOutcome(node, typed, entriesOf(roots, parentOf(node.path)));
    if (!outcome.ok) throw new Error(outcome.message);
    await relocate(projectPath, node, outcome.path);
  };

  const move = (sourceId: string, target: FileNode | null) => {
    const targetDir = folderOf(target);
    const node = entriesOf(roots, parentOf(sourceId)).find((entry) => entry.path === sourceId);
    const root = rootOf(roots, sourceId);
    if (!node || !root || targetDir === undefined) return;
    const outcome = moveOutcome(node, targetDir, root.dir, entriesOf(roots, targetDir));
    if (!outcome.ok) return notify(`${node.name} was not moved: ${outcome.message}`);
    relocate(projectPath, node, outcome.path).then(
      () => control.current?.focus(outcome.path),
      (error) => notify(errorText(error)),
    );
  };

  const askDelete = (node: FileNode) => {
    if (!isRoot(node)) setDialog({ kind: 'delete', node });
  };

  const menuItems = (node: FileNode | null): MenuItem[] => {
    const folder = folderOf(node);
    const items: MenuItem[] = [];
    if (node && !isFolder(node)) {
      items.push({ label: 'Open', shortcut: 'Enter', run: () => void workspaceStore.getState().openFile(node.path) });
    }
    if (folder !== undefined) {
      items.push(
        { label: 'New file…', separated: items.length > 0, run: () => setDialog({ kind: 'file', folder }) },
        { label: 'New folder…', run: () => setDialog({ kind: 'folder', folder }) },
      );
    }
    if (node && !isRoot(node)) {
      items.push(
        { label: 'Rename…', shortcut: 'F2', separated: true, run: () => control.current?.startRename(node.path) },
        { label: 'Delete…', shortcut: 'Del', danger: true, run: () => askDelete(node) },
      );
    }
    const target = node?.path ?? folder;
    if (target !== undefined) {
      const copy = (text: string) => copyText(text).catch((error) => notify(`Not copied: ${errorText(error)}`));
      items.push(
        { label: 'Copy path', separated: true, run: () => void copy(target) },
        { label: 'Copy relative path', run: () => void copy(shown(target)) },
        {
          label: 'Reveal in file manager',
          run: () =>
            void openExternal(node && !isFolder(node) ? parentOf(node.path) : target).catch((error) =>
              notify(`The folder could not be shown: ${errorText(error)}`),
            ),
        },
      );
    }
    return items;
  };

  const renderLabel = (row: TreeRow<FileNode>) => {
    const node = row.node;
    if (several && row.level === 1) {
      const root = roots.find((entry) => entry.dir === node.path);
      return (
        <span className="tree-section-folder" data-root={node.path}>
          {node.name}
          {root?.error ? (
            <span className="error" title={root.error}>
              {' '}
              — not readable
            </span>
          ) : (
            root?.nodes.length === 0 && <span className="muted"> — empty</span>
          )}
        </span>
      );
    }
    const type = isFolder(node) ? 'DIR' : resolveFileType(shown(node.path));
    return (
      <span className="tree-title" data-type={type} title={FILE_TYPES[type]?.label ?? ''}>
        {node.name}
      </span>
    );
  };

  if (roots.length === 0) return null;
  const single = several ? undefined : roots[0];
  const sectionFolderOf = (folder: string) => {
    const root = rootOf(roots, folder);
    const tree = trees.find((entry) => entry.dir === root?.dir);
    return tree?.id.replace(/^private:/, '') ?? '';
  };

  return (
    <div className="section-trees">
      {single?.error && <p className="error">{single.error}</p>}
      {single && !single.error && single.nodes.length === 0 && <p className="muted">Empty</p>}
      <TreeView<FileNode>
        roots={topNodes}
        access={ACCESS}
        expanded={expanded}
        onToggle={onToggle}
        label={section.label}
        currentId={active || undefined}
        renderLabel={renderLabel}
        onOpen={(node) => void workspaceStore.getState().openFile(node.path)}
        onRename={rename}
        renameText={editableName}
        onDelete={askDelete}
        onContextMenu={(node, at) => setMenu({ node, at })}
        onMove={move}
        canDrop={(sourceId, target) => {
          const targetDir = folderOf(target);
          return targetDir !== undefined && targetDir !== parentOf(sourceId) && !rootDirs.has(sourceId);
        }}
        control={control}
      />
      {menu && (
        <ContextMenu
          label={menu.node ? menu.node.name : section.label}
          items={menuItems(menu.node)}
          at={menu.at}
          onClose={() => setMenu(null)}
        />
      )}
      {(dialog?.kind === 'file' || dialog?.kind === 'folder') && (
        <NewEntryDialog
          title={dialog.kind === 'file' ? 'New file' : 'New folder'}
          where={shown(dialog.folder)}
          types={
            dialog.kind === 'file'
              ? newFileTypes(sectionFolderOf(dialog.folder), sectionTypes(section, automationTypes))
              : undefined
          }
          onClose={() => setDialog(null)}
          onCreate={async (name, type) => {
            if (dialog.kind === 'folder') {
              const outcome = newFolderOutcome(dialog.folder, name, entriesOf(roots, dialog.folder));
              if (!outcome.ok) return outcome.message;
              await createFolder(outcome.path);
              return undefined;
            }
            const outcome = newFileOutcome(name, type);
            if (!outcome.ok) return outcome.message;
            await createFile(dialog.folder, outcome.path);
            return undefined;
          }}
        />
      )}
      {dialog?.kind === 'delete' && (
        <ConfirmDelete
          name={dialog.node.name}
          detail={deleteDetail(dialog.node)}
          onClose={() => setDialog(null)}
          onDelete={() => deleteEntry(projectPath, dialog.node).catch((error) => notify(errorText(error)))}
        />
      )}
    </div>
  );
}

function deleteDetail(node: FileNode): string {
  if (!isFolder(node)) return `${nameOf(node.path)} is removed from the disk. This cannot be undone.`;
  const count = filesBelow(node.links ?? []).length;
  return `The folder and everything in it (${count} listed file${count === 1 ? '' : 's'}) are removed from the disk. This cannot be undone.`;
}
