import { useState } from 'react';
import {
  ControlledTreeEnvironment,
  Tree,
  createDefaultRenderers,
  type TreeItem,
  type TreeViewState,
} from 'react-complex-tree';
import 'react-complex-tree/lib/style-modern.css';
import { FILE_TYPES, resolveFileType, type NavSection } from '../../formats/fileTypes';
import { addTreeItems, treeRootId, type FileTreeItem } from '../../formats/treeItems';
import type { FileNode } from '../../records';
import { useWorkspace, workspaceStore } from './store';

// File rows carry their type, computed here from the name and folder (longest suffix first,
// the folder breaking ties), as a tooltip and a short colour mark; the title stays the name.
const defaultRenderers = createDefaultRenderers(10);

export function relativeTo(root: string, file: string): string {
  const base = root.replace(/[\\/]+$/, '');
  return file.startsWith(base + '/') || file.startsWith(base + '\\') ? file.slice(base.length + 1) : file;
}

/** The open section's folders as keyboard-driven trees; a file opens in a tab. */
export function SectionTrees({ projectPath, section }: { projectPath: string; section: NavSection }) {
  const trees = useWorkspace((state) => state.trees);
  const expanded = useWorkspace((state) => state.preferences?.expandPreferences ?? []);
  const active = useWorkspace((state) => state.preferences?.lastActiveFile ?? '');
  const [focusedItems, setFocusedItems] = useState<Record<string, string>>({});
  const { setExpanded, openFile } = workspaceStore.getState();

  const treeItems: Record<string, FileTreeItem> = {};
  const viewState: TreeViewState = {};
  for (const tree of trees) {
    addTreeItems(treeItems, tree.id, tree.nodes);
    viewState[tree.id] = {
      expandedItems: expanded,
      selectedItems: active ? [active] : [],
      focusedItem: focusedItems[tree.id],
    };
  }

  return (
    <ControlledTreeEnvironment<FileNode>
      items={treeItems as Record<string, TreeItem<FileNode>>}
      viewState={viewState}
      getItemTitle={(item) => item.data.name}
      renderItemTitle={(props) => {
        const type = props.item.isFolder ? 'DIR' : resolveFileType(relativeTo(projectPath, String(props.item.index)));
        return (
          <span className="tree-title" data-type={type} title={FILE_TYPES[type]?.label ?? ''}>
            {defaultRenderers.renderItemTitle(props)}
          </span>
        );
      }}
      canSearch
      canSearchByStartingTyping
      canDragAndDrop={false}
      canRename={false}
      onFocusItem={(item, treeId) => setFocusedItems((current) => ({ ...current, [treeId]: String(item.index) }))}
      onExpandItem={(item) => setExpanded(String(item.index), true)}
      onCollapseItem={(item) => setExpanded(String(item.index), false)}
      onPrimaryAction={(item) => {
        if (!item.isFolder) void openFile(String(item.index));
      }}
    >
      {trees.map((tree) => (
        <div key={tree.id} className="tree-root" data-folder={tree.id}>
          {trees.length > 1 && <h3>{tree.heading}</h3>}
          {tree.error && <p className="error">{tree.error}</p>}
          {!tree.error && tree.nodes.length === 0 && <p className="muted">Empty</p>}
          <Tree treeId={tree.id} rootItem={treeRootId(tree.id)} treeLabel={`${section.label}: ${tree.heading}`} />
        </div>
      ))}
    </ControlledTreeEnvironment>
  );
}
