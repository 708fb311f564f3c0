import { useCallback, useEffect, useState } from 'react';
import { errorText } from '../../backend/errors';
import { copyText } from '../../backend/platform';
import { resolveFileType } from '../../formats/fileTypes';
import { ContextMenu, Modal, TabStrip, notify, type MenuItem } from '../../ui';
import { hasUnsavedChanges, useExtensions, type EditorProps, type WorkspaceContext } from './extensions';
import { relativeTo } from './SectionTrees';
import { useWorkspace, workspaceStore } from './store';
import { tabTitles } from './tabTitles';

/** A file's text as it is, for types no feature has an editor for. */
export function TextView({ path, text }: EditorProps) {
  return (
    <pre className="text-view" data-file={path} tabIndex={0} aria-label={`Text of ${path}`}>
      {text}
    </pre>
  );
}

const fileName = (path: string) => path.split(/[\\/]/).pop() ?? path;

/** The next tab for Ctrl+Tab (forward) or Ctrl+Shift+Tab (back), going round. */
export function cycledTab(openFiles: string[], active: string, back: boolean): string {
  if (openFiles.length === 0) return '';
  const at = openFiles.indexOf(active);
  const step = back ? -1 : 1;
  return openFiles[(((at < 0 ? 0 : at + step) % openFiles.length) + openFiles.length) % openFiles.length];
}

export type TabGroup = 'others' | 'right' | 'saved';

/** The tabs a tab menu's "Close others", "Close to the right" or "Close saved" closes. */
export function tabsToClose(
  openFiles: string[],
  clicked: string,
  group: TabGroup,
  unsaved: (path: string) => boolean,
): string[] {
  if (group === 'others') return openFiles.filter((path) => path !== clicked);
  if (group === 'right') return openFiles.slice(openFiles.indexOf(clicked) + 1);
  return openFiles.filter((path) => !unsaved(path));
}

/** What the editor area says above a file that is not in step with the disk. */
function DiskNotice({ path }: { path: string }) {
  const deleted = useWorkspace((state) => state.deleted[path] === true);
  const changed = useWorkspace((state) => state.changedOnDisk[path] !== undefined);
  const { reloadFromDisk, keepMine } = workspaceStore.getState();
  if (changed) {
    return (
      <div className="disk-notice" role="alert">
        <span>{fileName(path)} changed on disk, and you have unsaved changes here.</span>
        <button onClick={() => reloadFromDisk(path)}>Reload from disk</button>
        <button onClick={() => keepMine(path)}>Keep my changes</button>
      </div>
    );
  }
  if (deleted) {
    return (
      <div className="disk-notice" role="status">
        <span>{fileName(path)} was deleted on disk. Saving it writes it again.</span>
      </div>
    );
  }
  return null;
}

/** The open files as tabs; the active one in the editor registered for its type. */
export function EditorTabs(context: WorkspaceContext) {
  const openFiles = useWorkspace((state) => state.preferences?.openFiles ?? []);
  const active = useWorkspace((state) => state.preferences?.lastActiveFile ?? '');
  const text = useWorkspace((state) => state.contents[active]);
  const deleted = useWorkspace((state) => state.deleted);
  const editors = useExtensions((state) => state.editors);
  const barHosts = useExtensions((state) => state.barHosts);
  const barItems = useExtensions((state) => state.editorBar);
  const tabExtensions = useExtensions((state) => state.tabs);
  const [asking, setAsking] = useState<string[] | null>(null);
  const [menu, setMenu] = useState<{ path: string; at: { x: number; y: number } } | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);
  const { showFile, closeTab } = workspaceStore.getState();
  const fileType = active ? resolveFileType(relativeTo(context.project.path, active)) : '';
  const editorType = fileType in editors ? fileType : '*';
  const Editor = editors[editorType] ?? TextView;
  const props: EditorProps = { ...context, path: active, text: text ?? '', fileType };
  // The items features add above the file: in the editor's own toolbar when it shows them.
  const bar = barItems.map(({ id, Item }) => <Item key={id} {...props} />);
  const barInEditor = barHosts[editorType] === true && editors[editorType] !== undefined;
  const titles = tabTitles(openFiles);

  const closeNow = (paths: string[]) => {
    for (const path of paths) {
      for (const tab of tabExtensions) tab.onClose?.(path);
      closeTab(path);
    }
  };
  /** Closes the tabs; unsaved ones only once the user agrees to lose their changes. */
  const close = (paths: string[]) => {
    if (paths.some(hasUnsavedChanges)) setAsking(paths);
    else closeNow(paths);
  };

  // Ctrl+W closes the active tab, Ctrl+Tab and Ctrl+Shift+Tab go round the tabs.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey || document.querySelector('[aria-modal="true"]')) return;
      const state = workspaceStore.getState();
      const open = state.preferences?.openFiles ?? [];
      const current = state.preferences?.lastActiveFile ?? '';
      if (event.key.toLowerCase() === 'w' && !event.shiftKey) {
        event.preventDefault();
        if (current) close([current]);
      } else if (event.key === 'Tab' && open.length > 0) {
        event.preventDefault();
        state.showFile(cycledTab(open, current, event.shiftKey));
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  });

  const menuItems = (path: string): MenuItem[] => {
    const group = (which: TabGroup) => tabsToClose(openFiles, path, which, hasUnsavedChanges);
    return [
      { label: 'Close', shortcut: 'Ctrl+W', run: () => close([path]) },
      { label: 'Close others', disabled: group('others').length === 0, run: () => close(group('others')) },
      { label: 'Close to the right', disabled: group('right').length === 0, run: () => close(group('right')) },
      { label: 'Close saved', disabled: group('saved').length === 0, run: () => close(group('saved')) },
      {
        label: 'Copy path',
        separated: true,
        run: () => void copyText(path).catch((error) => notify(`Not copied: ${errorText(error)}`)),
      },
    ];
  };

  const unsaved = asking?.filter(hasUnsavedChanges) ?? [];
  return (
    <section className="editor-area">
      <TabStrip
        tabs={openFiles.map((path, index) => ({
          id: path,
          title: titles[index],
          tooltip: deleted[path] ? `${path} (deleted on disk)` : path,
          className: deleted[path] ? 'deleted' : undefined,
        }))}
        active={active}
        onShow={showFile}
        onClose={(path) => close([path])}
        onContextMenu={(path, at) => setMenu({ path, at })}
        mark={(path) => (
          <>
            {deleted[path] && (
              <span className="deleted-mark" aria-label="deleted on disk">
                {' '}
                (deleted)
              </span>
            )}
            {tabExtensions.map(({ id, Mark }) => Mark && <Mark key={id} path={path} />)}
          </>
        )}
      />
      {active ? (
        <>
          <DiskNotice path={active} />
          {!barInEditor && bar}
          {text === undefined ? (
            <div className="empty-editor muted">Reading {active}…</div>
          ) : (
            <Editor key={active} {...props} barItems={barInEditor ? bar : undefined} />
          )}
        </>
      ) : (
        <div className="empty-editor muted">Open a file from the tree, or press Ctrl+N for a new one.</div>
      )}
      {menu && (
        <ContextMenu
          items={menuItems(menu.path)}
          at={menu.at}
          label={`Tab ${fileName(menu.path)}`}
          onClose={closeMenu}
        />
      )}
      {asking && (
        <Modal title="Unsaved changes" onClose={() => setAsking(null)}>
          <p>
            {unsaved.length === 1
              ? `${fileName(unsaved[0])} has changes that are not saved.`
              : `${unsaved.length} files have changes that are not saved.`}{' '}
            Close without saving them?
          </p>
          <div className="modal-actions">
            <button onClick={() => setAsking(null)}>Cancel</button>
            <button
              className="danger"
              onClick={() => {
                closeNow(asking);
                setAsking(null);
              }}
            >
              Close without saving
            </button>
          </div>
        </Modal>
      )}
    </section>
  );
}
