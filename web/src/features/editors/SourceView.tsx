// The file as text in CodeMirror: the step language highlighted, notes as diagnostics,
// completion from the catalog and the project. Every change goes to the document at once.
import { useEffect, useRef } from 'react';
import { EditorState, type Extension } from '@codemirror/state';
import { EditorView, keymap, lineNumbers, highlightActiveLine, drawSelection } from '@codemirror/view';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { autocompletion, completionKeymap, type CompletionSource } from '@codemirror/autocomplete';
import { linter, lintGutter, type Diagnostic } from '@codemirror/lint';
import { searchKeymap, highlightSelectionMatches } from '@codemirror/search';
import { bracketMatching } from '@codemirror/language';
import { EDITOR_EVENTS, track } from './analytics';
import { stepHighlight, stepLanguage } from './stepLanguage';

const darkTheme = EditorView.theme(
  {
    '&': { backgroundColor: 'var(--bg)', color: 'var(--text)', height: '100%' },
    '.cm-content': { fontFamily: 'var(--step-font)', caretColor: 'var(--accent)' },
    '.cm-gutters': { backgroundColor: 'var(--panel)', color: 'var(--muted)', border: 'none' },
    '.cm-activeLine': { backgroundColor: '#ffffff08' },
    '&.cm-focused .cm-selectionBackground, .cm-selectionBackground': { backgroundColor: '#4c8dff44' },
    '.cm-tooltip': { backgroundColor: 'var(--panel-2)', border: '1px solid var(--border)' },
  },
  { dark: true },
);

export function SourceView({
  text,
  onChange,
  diagnostics,
  completion,
  language = true,
  label,
  revealLine,
  onRevealed,
}: {
  text: string;
  onChange: (text: string) => void;
  diagnostics?: (text: string) => Diagnostic[];
  completion?: CompletionSource;
  /** The step language's highlighting; off for JSON and other text. */
  language?: boolean;
  label: string;
  /** A line (from 1) to put the cursor on and show, once. */
  revealLine?: number;
  onRevealed?: () => void;
}) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  // The text this view last handed out: when it comes back as `text`, the view holds it already.
  const emitted = useRef<string | null>(null);

  useEffect(() => {
    let reported = false;
    const extensions: Extension[] = [
      lineNumbers(),
      history(),
      drawSelection(),
      highlightActiveLine(),
      highlightSelectionMatches(),
      bracketMatching(),
      keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap, ...completionKeymap, indentWithTab]),
      darkTheme,
      EditorView.contentAttributes.of({ 'aria-label': label }),
      EditorView.updateListener.of((update) => {
        if (!update.docChanged) return;
        // One event per opened source view, on its first edit.
        if (!reported) {
          reported = true;
          track(EDITOR_EVENTS.codeEditor, { view: label });
        }
        emitted.current = update.state.doc.toString();
        onChangeRef.current(emitted.current);
      }),
    ];
    if (language) extensions.push(stepLanguage, stepHighlight);
    if (diagnostics)
      extensions.push(
        lintGutter(),
        linter((v) => diagnostics(v.state.doc.toString()), { delay: 300 }),
      );
    if (completion) extensions.push(autocompletion({ override: [completion] }));
    const editor = new EditorView({ state: EditorState.create({ doc: text, extensions }), parent: host.current! });
    view.current = editor;
    return () => {
      editor.destroy();
      view.current = null;
    };
    // The view is made once; later texts arrive through the effect below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [diagnostics, completion, language]);

  // A change from outside (undo in the list, a save that tidied the text) replaces the document.
  useEffect(() => {
    const editor = view.current;
    if (editor && text !== emitted.current && editor.state.doc.toString() !== text) {
      editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: text } });
    }
  }, [text]);

  useEffect(() => {
    const editor = view.current;
    if (!editor || !revealLine) return;
    const line = editor.state.doc.line(Math.max(1, Math.min(revealLine, editor.state.doc.lines)));
    editor.dispatch({
      selection: { anchor: line.from },
      effects: EditorView.scrollIntoView(line.from, { y: 'center' }),
    });
    editor.focus();
    onRevealed?.();
    // Once per asked-for line.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [revealLine]);

  return <div className="source-view" ref={host} data-testid="source-view" />;
}
