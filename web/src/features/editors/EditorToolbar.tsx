// The bar above every editor: the view switch, undo, redo, save, and the last save's refusal.
import { Toolbar } from '../../ui';
import type { EditorDocument } from './useEditorDocument';

export type ViewMode = 'list' | 'source';

export function EditorToolbar({
  title,
  doc,
  mode,
  onMode,
  onSave,
  views = ['list', 'source'],
  viewLabels = { list: 'Steps', source: 'Source' },
  children,
}: {
  title: string;
  doc: EditorDocument;
  mode: ViewMode;
  onMode: (mode: ViewMode) => void;
  onSave: () => void;
  views?: ViewMode[];
  viewLabels?: Record<ViewMode, string>;
  children?: React.ReactNode;
}) {
  return (
    <>
      <Toolbar label="Editor" className="editor-toolbar">
        <span className="editor-title">{title}</span>
        <span className="view-switch" role="tablist" aria-label="View">
          {views.map((view) => (
            <button
              key={view}
              role="tab"
              aria-selected={mode === view}
              className={mode === view ? 'active' : ''}
              onClick={() => onMode(view)}
            >
              {viewLabels[view]}
            </button>
          ))}
        </span>
        {children}
        <span className="spacer" />
        <button title="Undo (Ctrl+Z)" disabled={!doc.canUndo} onClick={doc.undo}>
          Undo
        </button>
        <button title="Redo (Ctrl+Shift+Z)" disabled={!doc.canRedo} onClick={doc.redo}>
          Redo
        </button>
        <button className="primary" title="Save (Ctrl+S)" onClick={onSave} data-dirty={doc.dirty}>
          {doc.dirty ? 'Save •' : 'Saved'}
        </button>
      </Toolbar>
      {doc.error && (
        <div className="editor-error" role="alert">
          <strong>Not saved: </strong>
          <span className="error-text">{doc.error}</span>
        </div>
      )}
    </>
  );
}
