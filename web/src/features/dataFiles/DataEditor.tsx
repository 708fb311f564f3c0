// The frame of every data-file editor: the file read into its form, a Source view of the same
// text, undo/redo and the save (Ctrl+S) of the editors' shared document. A file that cannot be
// read opens in the source view with the reason above it, so nothing in it is lost; a save
// that the format refuses (two environments of one name, a secret not sealed) shows why and
// leaves the file alone.
import { useMemo, useState, type KeyboardEvent, type ReactNode } from 'react';
import { errorText } from '../../backend/errors';
import type { DataFormat } from '../../formats/data';
import { EditorToolbar, SourceView, useEditorDocument, type EditorDocument, type ViewMode } from '../editors';
import './dataFiles.css';

export interface DataEditorProps<T> {
  path: string;
  text: string;
  title: string;
  format: DataFormat<T>;
  /** The form; `change` records the next document (`key` groups keystrokes into one undo step). */
  children: (model: T, change: (next: T, key?: string) => void, doc: EditorDocument) => ReactNode;
  /** Runs before the write, e.g. to seal values that a hand edit left in the clear. */
  beforeSave?: (model: T) => Promise<T>;
  /** Extra buttons in the toolbar. */
  tools?: (model: T | null) => ReactNode;
}

type Parsed<T> = { model: T; error?: undefined } | { model?: undefined; error: string };

export function DataEditor<T>({ path, text, title, format, children, beforeSave, tools }: DataEditorProps<T>) {
  const doc = useEditorDocument(path, text);
  const [mode, setMode] = useState<ViewMode>('list');
  const parsed = useMemo<Parsed<T>>(() => {
    try {
      return { model: format.read(doc.text) };
    } catch (error) {
      return { error: errorText(error) };
    }
  }, [format, doc.text]);
  const view: ViewMode = parsed.error ? 'source' : mode;

  const save = async () => {
    const problem = parsed.error;
    if (problem !== undefined) {
      return void (await doc.save(() => {
        throw new Error(problem);
      }));
    }
    let model = parsed.model as T;
    if (beforeSave) {
      try {
        model = await beforeSave(model);
      } catch (error) {
        return void (await doc.save(() => {
          throw error;
        }));
      }
    }
    await doc.save(() => format.write(model));
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
    const key = event.key.toLowerCase();
    if (key === 's') {
      event.preventDefault();
      void save();
      return;
    }
    if ((event.target as HTMLElement).closest('.cm-editor, input, textarea, select')) return;
    if (key === 'z' && !event.shiftKey) doc.undo();
    else if ((key === 'z' && event.shiftKey) || key === 'y') doc.redo();
    else return;
    event.preventDefault();
  };

  return (
    <div className="file-editor-host data-editor" data-editor-root={path} data-file={path} onKeyDown={onKeyDown}>
      <div className="file-editor" data-editor="data">
        <EditorToolbar
          title={title}
          doc={doc}
          mode={view}
          onMode={setMode}
          onSave={() => void save()}
          viewLabels={{ list: 'Form', source: 'Source' }}
        >
          {tools?.(parsed.model ?? null)}
        </EditorToolbar>
        {parsed.error && (
          <div className="editor-error" role="alert">
            <strong>Cannot show the form: </strong>
            <span className="error-text">{parsed.error}</span>
          </div>
        )}
        {view === 'source' || parsed.error ? (
          <SourceView
            text={doc.text}
            onChange={(next) => doc.edit(next, 'source')}
            language={false}
            label="File text"
          />
        ) : (
          <div className="editor-scroll data-form">
            {children(parsed.model as T, (next, key) => doc.edit(format.draft(next), key), doc)}
          </div>
        )}
      </div>
    </div>
  );
}
