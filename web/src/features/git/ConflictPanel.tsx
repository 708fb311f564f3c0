// A pull that stopped on conflicts: each conflicting file is opened, resolved and marked as
// resolved (staged); then the merge is committed, or given up.
import { useEffect, useRef, useState } from 'react';
import { EditorState } from '@codemirror/state';
import { EditorView, keymap, lineNumbers } from '@codemirror/view';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { Modal } from '../../ui';
import { conflictCount, resolveAll, type Resolution } from './conflicts';
import { gitStore, useGit } from './store';

function ConflictEditor({ path, text }: { path: string; text: string }) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const [left, setLeft] = useState(conflictCount(text));
  const busy = useGit((s) => s.busy);

  useEffect(() => {
    const editor = new EditorView({
      parent: host.current!,
      state: EditorState.create({
        doc: text,
        extensions: [
          lineNumbers(),
          history(),
          keymap.of([...defaultKeymap, ...historyKeymap]),
          EditorView.updateListener.of((update) => {
            if (update.docChanged) setLeft(conflictCount(update.state.doc.toString()));
          }),
        ],
      }),
    });
    view.current = editor;
    return () => editor.destroy();
  }, [path, text]);

  const apply = (resolution: Resolution) => {
    const editor = view.current;
    if (!editor) return;
    editor.dispatch({
      changes: { from: 0, to: editor.state.doc.length, insert: resolveAll(editor.state.doc.toString(), resolution) },
    });
  };
  const save = () => {
    const editor = view.current;
    if (editor) void gitStore.getState().saveResolution(path, editor.state.doc.toString());
  };

  return (
    <section className="git-conflict-editor" aria-label={`Resolve ${path}`} data-path={path}>
      <header>
        <strong>{path}</strong>
        <span className={left ? 'error' : 'ok'}>{left ? `${left} conflict(s) left` : 'No conflict markers left'}</span>
        <span className="spacer" />
        <button onClick={() => apply('ours')} title="Keep the lines of the local branch in every conflict">
          Keep ours
        </button>
        <button onClick={() => apply('theirs')} title="Take the lines from origin in every conflict">
          Take theirs
        </button>
        <button onClick={() => apply('both')}>Keep both</button>
        <button className="primary" disabled={!!busy || left > 0} onClick={save}>
          Mark as resolved
        </button>
      </header>
      <div className="git-editor" ref={host} />
    </section>
  );
}

export function ConflictPanel() {
  const conflict = useGit((s) => s.conflict)!;
  const conflicted = useGit((s) => s.status.conflicted);
  const file = useGit((s) => s.conflictFile);
  const busy = useGit((s) => s.busy);
  const branch = useGit((s) => s.branch?.branch ?? '');
  const [message, setMessage] = useState(conflict.commitMessage);
  const [asking, setAsking] = useState(false);
  const store = gitStore.getState();
  const open = new Set(conflicted.map((c) => c.path));
  const paths = [...new Set([...conflict.paths, ...open])];
  const unresolved = paths.filter((p) => open.has(p));

  return (
    <div className="git-split git-conflicts" data-view="conflicts">
      <div className="git-side">
        <h3>{`Merge conflicts (${unresolved.length} of ${paths.length} left)`}</h3>
        <p className="muted">
          The pull merged origin's changes but these files changed on both sides. Open each one, choose what to keep,
          and mark it as resolved.
        </p>
        <ul className="git-changes">
          {paths.map((p) => (
            <li key={p} data-path={p} data-resolved={!open.has(p)} className={file?.path === p ? 'selected' : ''}>
              <button className="git-file" onClick={() => void store.openConflictFile(p)}>
                <span className={`git-kind ${open.has(p) ? 'kind-conflicted' : 'kind-added'}`}>
                  {open.has(p) ? '!' : '✓'}
                </span>
                <span className="git-name">{p}</span>
              </button>
            </li>
          ))}
        </ul>
        <textarea
          aria-label="Merge commit message"
          rows={3}
          value={message}
          onChange={(e) => setMessage(e.target.value)}
        />
        <div className="row">
          <button
            className="primary"
            disabled={!!busy || unresolved.length > 0 || !message.trim()}
            title={unresolved.length ? 'Resolve every file first' : 'Commit the merge'}
            onClick={() => void store.continueMerge(message)}
          >
            Continue merge
          </button>
          <button className="danger" disabled={!!busy} onClick={() => setAsking(true)}>
            Abort merge
          </button>
        </div>
      </div>
      <div className="git-main">
        {file ? (
          <ConflictEditor key={file.path} path={file.path} text={file.text} />
        ) : (
          <p className="muted git-placeholder">Choose a file to resolve.</p>
        )}
      </div>
      {asking && (
        <Modal title="Abort the merge" onClose={() => setAsking(false)} className="git-abort-dialog">
          <p>
            {`Abort the merge? The changes pulled from origin and every resolution made so far are dropped, and ${paths.join(', ')} go back to the last commit of ${branch || 'this branch'}. Your other local edits are kept.`}
          </p>
          <footer>
            <button onClick={() => setAsking(false)}>Cancel</button>
            <button
              className="danger"
              onClick={() => {
                setAsking(false);
                void store.abortMerge();
              }}
            >
              Abort merge
            </button>
          </footer>
        </Modal>
      )}
    </div>
  );
}
