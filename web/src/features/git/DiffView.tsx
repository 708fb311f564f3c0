// Two versions of a file side by side, or inline in one column, read-only.
import { useEffect, useRef, useState } from 'react';
import { EditorState, type Extension } from '@codemirror/state';
import { EditorView, lineNumbers } from '@codemirror/view';
import { MergeView, unifiedMergeView } from '@codemirror/merge';

export type DiffLayout = 'side-by-side' | 'inline';

const readOnly: Extension[] = [lineNumbers(), EditorState.readOnly.of(true), EditorView.editable.of(false)];

export function DiffView({
  original,
  modified,
  originalLabel,
  modifiedLabel,
  layout,
}: {
  original: string;
  modified: string;
  originalLabel: string;
  modifiedLabel: string;
  layout: DiffLayout;
}) {
  const host = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const parent = host.current;
    if (!parent) return;
    if (layout === 'side-by-side') {
      const view = new MergeView({
        a: { doc: original, extensions: readOnly },
        b: { doc: modified, extensions: readOnly },
        parent,
        collapseUnchanged: { margin: 3, minSize: 8 },
      });
      return () => view.destroy();
    }
    const view = new EditorView({
      parent,
      state: EditorState.create({
        doc: modified,
        extensions: [
          ...readOnly,
          unifiedMergeView({ original, mergeControls: false, collapseUnchanged: { margin: 3, minSize: 8 } }),
        ],
      }),
    });
    return () => view.destroy();
  }, [original, modified, layout]);

  const same = original === modified;
  return (
    <div className="git-diff" data-layout={layout}>
      <div className="git-diff-labels">
        <span>{originalLabel}</span>
        {layout === 'side-by-side' && <span>{modifiedLabel}</span>}
        {layout === 'inline' && <span className="muted">{`${originalLabel} → ${modifiedLabel}`}</span>}
      </div>
      {same && <p className="muted git-diff-same">The two versions are the same.</p>}
      <div className="git-diff-body" ref={host} />
    </div>
  );
}

/** The diff with its layout switch, remembered for the session. */
export function DiffPanel(props: {
  original: string;
  modified: string;
  originalLabel: string;
  modifiedLabel: string;
  title: string;
}) {
  const [layout, setLayout] = useState<DiffLayout>('side-by-side');
  return (
    <section className="git-diff-panel" aria-label={`Diff of ${props.title}`}>
      <header>
        <strong className="git-diff-title">{props.title}</strong>
        <div className="segmented" role="group" aria-label="Diff layout">
          {(['side-by-side', 'inline'] as const).map((option) => (
            <button key={option} aria-pressed={layout === option} onClick={() => setLayout(option)}>
              {option === 'side-by-side' ? 'Side by side' : 'Inline'}
            </button>
          ))}
        </div>
      </header>
      <DiffView {...props} layout={layout} />
    </section>
  );
}
