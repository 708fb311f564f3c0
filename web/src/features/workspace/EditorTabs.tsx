import { resolveFileType } from '../../formats/fileTypes';
import { TabStrip } from '../../ui';
import { useExtensions, type EditorProps, type WorkspaceContext } from './extensions';
import { relativeTo } from './SectionTrees';
import { useWorkspace, workspaceStore } from './store';

/** A file's text as it is, for types no feature has an editor for. */
export function TextView({ path, text }: EditorProps) {
  return (
    <pre className="text-view" data-file={path}>
      {text}
    </pre>
  );
}

/** The open files as tabs; the active one in the editor registered for its type. */
export function EditorTabs(context: WorkspaceContext) {
  const openFiles = useWorkspace((state) => state.preferences?.openFiles ?? []);
  const active = useWorkspace((state) => state.preferences?.lastActiveFile ?? '');
  const text = useWorkspace((state) => state.contents[active]);
  const editors = useExtensions((state) => state.editors);
  const barItems = useExtensions((state) => state.editorBar);
  const tabExtensions = useExtensions((state) => state.tabs);
  const { showFile, closeTab } = workspaceStore.getState();
  const fileType = active ? resolveFileType(relativeTo(context.project.path, active)) : '';
  const Editor = editors[fileType] ?? editors['*'] ?? TextView;
  const props: EditorProps = { ...context, path: active, text: text ?? '', fileType };
  const close = (path: string) => {
    for (const tab of tabExtensions) tab.onClose?.(path);
    closeTab(path);
  };

  return (
    <section className="editor-area">
      <TabStrip
        tabs={openFiles.map((path) => ({ id: path, title: path.split(/[\\/]/).pop() ?? path, tooltip: path }))}
        active={active}
        onShow={showFile}
        onClose={close}
        closeLabel="Close tab"
        mark={(path) => tabExtensions.map(({ id, Mark }) => Mark && <Mark key={id} path={path} />)}
      />
      {active ? (
        <>
          {barItems.map(({ id, Item }) => (
            <Item key={id} {...props} />
          ))}
          {text === undefined ? (
            <div className="empty-editor muted">Reading {active}…</div>
          ) : (
            <Editor key={active} {...props} />
          )}
        </>
      ) : (
        <div className="empty-editor muted">Open a file from the tree, or press Ctrl+N for a new one.</div>
      )}
    </section>
  );
}
