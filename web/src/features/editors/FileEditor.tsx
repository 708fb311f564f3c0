// The editor of an open file, chosen by its type: test cases, pages and components, API files
// and their authorizations; every other file opens as text. Ctrl+S saves, Ctrl+Z and
// Ctrl+Shift+Z undo and redo outside the source view (which keeps its own history while one types).
import type { KeyboardEvent, ReactNode } from 'react';
import './editors.css';
import { fileFormatOf, indexedKindOf, isApiAuthPath } from '../../formats/steps';
import { relativeToProject, refreshIndex, useProjectIndex } from './projectIndex';
import { SourceView } from './SourceView';
import { TestCaseEditor } from './TestCaseEditor';
import { ApiEditor } from './ApiEditor';
import { AuthEditor } from './AuthEditor';
import { EditorToolbar } from './EditorToolbar';
import { PageEditor } from './PageEditor';
import { useReveals, type LineReveal } from './reveal';
import { useEditorDocument, type EditorDocument } from './useEditorDocument';

export type EditorKind = 'testCase' | 'page' | 'api' | 'auth' | 'text';

/** Which editor a file opens in. */
export function editorKindOf(path: string): EditorKind {
  return fileFormatOf(path) ?? (isApiAuthPath(path) ? 'auth' : 'text');
}

export function FileEditor({
  projectPath,
  path,
  text,
  onSaved,
  onMoved,
  openFile,
  barItems,
}: {
  projectPath: string;
  path: string;
  /** The file's text as read from disk. */
  text: string;
  onSaved?: (path: string, text: string) => void;
  /** The file was renamed (`to` its new path) or deleted (`to` null) from its editor. */
  onMoved?: (from: string, to: string | null) => void;
  /** Opens another file of the project in its tab (an API's authorization). */
  openFile?: (path: string) => void;
  /** What other features add to the file's toolbar (Run, Record…). */
  barItems?: ReactNode;
}) {
  const doc = useEditorDocument(path, text, (saved, written) => {
    // Only pages, APIs and functions are in the index; a saved test case leaves it (and the
    // reading of the open editors, which follows its version) as it is.
    if (indexedKindOf(relativeToProject(projectPath, saved))) void refreshIndex(projectPath, [saved]);
    onSaved?.(saved, written);
  });
  const { index, version } = useProjectIndex(projectPath);
  const kind = editorKindOf(path);
  // A line asked for from elsewhere (the search): the editor shows its source at that line.
  const target = useReveals((state) => state.targets[path]);
  const reveal =
    target && 'line' in target ? { line: target.line, done: () => useReveals.getState().take(path) } : undefined;
  const relative = relativeToProject(projectPath, path);

  const onKeyDown = (event: KeyboardEvent) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
    const key = event.key.toLowerCase();
    if (key === 's') {
      event.preventDefault();
      document
        .querySelector<HTMLButtonElement>(`[data-editor-root="${CSS.escape(path)}"] .editor-toolbar [data-action=save]`)
        ?.click();
      return;
    }
    // Text fields undo their own typing; a select has no undo of its own, so the document's serves it.
    if (event.defaultPrevented || (event.target as HTMLElement).closest('.cm-editor, input, textarea')) return;
    if (key === 'z' && !event.shiftKey) doc.undo();
    else if ((key === 'z' && event.shiftKey) || key === 'y') doc.redo();
    else return;
    event.preventDefault();
  };

  return (
    <div className="file-editor-host" data-editor-root={path} data-file={path} onKeyDown={onKeyDown}>
      {kind === 'testCase' && (
        <TestCaseEditor
          projectPath={projectPath}
          path={relative}
          reveal={reveal}
          doc={doc}
          index={index}
          indexVersion={version}
          barItems={barItems}
        />
      )}
      {kind === 'page' && (
        <PageEditor
          projectPath={projectPath}
          path={relative}
          absolutePath={path}
          doc={doc}
          index={index}
          indexVersion={version}
          onMoved={onMoved}
          reveal={reveal}
          barItems={barItems}
        />
      )}
      {kind === 'api' && (
        <ApiEditor
          doc={doc}
          barItems={barItems}
          authFiles={{
            files: index?.allAuthFiles(),
            open: openFile && ((file) => openFile(`${projectPath.replace(/\/+$/, '')}/${file}`)),
          }}
        />
      )}
      {kind === 'auth' && <AuthEditor doc={doc} barItems={barItems} />}
      {kind === 'text' && <TextEditor doc={doc} language={false} reveal={reveal} barItems={barItems} />}
    </div>
  );
}

function TextEditor({
  doc,
  language,
  reveal,
  barItems,
}: {
  doc: EditorDocument;
  language: boolean;
  reveal?: LineReveal;
  barItems?: ReactNode;
}) {
  return (
    <div className="file-editor" data-editor="text">
      <EditorToolbar
        title="Text"
        doc={doc}
        mode="source"
        onMode={() => undefined}
        onSave={() => void doc.save()}
        views={[]}
        barItems={barItems}
      />
      <SourceView
        text={doc.text}
        onChange={(text) => doc.edit(text, 'source')}
        language={language}
        label="File text"
        revealLine={reveal?.line}
        onRevealed={reveal?.done}
      />
    </div>
  );
}
