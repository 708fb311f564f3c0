// The bar above every editor: the view switch, what other features add for the file (Run,
// Record…), the editor's own tools, undo, redo, save, and the last save's refusal. What does not
// fit goes into the bar's "More actions" menu.
import type { ReactNode } from 'react';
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
  barItems,
  children,
}: {
  title: string;
  doc: EditorDocument;
  mode: ViewMode;
  onMode: (mode: ViewMode) => void;
  onSave: () => void;
  views?: ViewMode[];
  viewLabels?: Record<ViewMode, string>;
  /** The editor-bar items of other features. */
  barItems?: ReactNode;
  children?: ReactNode;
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
        {barItems}
        {children}
        <span className="spacer" />
        <button title="Undo (Ctrl+Z)" disabled={!doc.canUndo} onClick={doc.undo}>
          Undo
        </button>
        <button title="Redo (Ctrl+Shift+Z)" disabled={!doc.canRedo} onClick={doc.redo}>
          Redo
        </button>
        <button className="primary" data-action="save" title="Save (Ctrl+S)" onClick={onSave} data-dirty={doc.dirty}>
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
