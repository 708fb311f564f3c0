// The runs: a list of runs (several may be going at once) and, for the chosen one, its
// counters, its results tree with durations and its raw log beside it.
import { useEffect, useRef, useState, type UIEvent } from 'react';
import { errorText } from '../../backend/errors';
import * as files from '../../backend/files';
import { entryDuration, type ResultEntry } from '../../formats/runner';
import { durationText, statusWord } from './format';
import { useRunner, type RunView } from './store';
import './runner.css';

export function RunsPanel() {
  const runs = useRunner((state) => state.runs);
  const selected = useRunner((state) => state.selectedRun);
  const select = useRunner((state) => state.select);
  const stop = useRunner((state) => state.stop);
  const clearFinished = useRunner((state) => state.clearFinished);
  const shown = runs.find((view) => view.id === selected) ?? runs[0];
  return (
    <section className="runs" data-screen="runs">
      <aside className="run-list" aria-label="Runs">
        <header className="runner-header">
          <h2>Runs</h2>
          <button type="button" onClick={clearFinished} disabled={!runs.some((view) => view.endedAt !== null)}>
            Clear finished
          </button>
        </header>
        {runs.length === 0 && <p className="muted">No runs yet. Run a test case, a suite or a profile.</p>}
        <ul>
          {runs.map((view) => (
            <li key={view.id} className={view.id === shown?.id ? 'selected' : ''} data-run={view.id}>
              <button type="button" className="run-item" onClick={() => select(view.id)}>
                <span className={`run-status status-${view.status}`}>{view.status}</span>
                <span className="run-title">{view.title}</span>
                <span className="muted">{view.environment}</span>
              </button>
              {view.endedAt === null && view.status !== 'error' && (
                <button
                  type="button"
                  className="run-stop"
                  onClick={() => void stop(view.id)}
                  aria-label={`Stop ${view.title}`}
                >
                  Stop
                </button>
              )}
            </li>
          ))}
        </ul>
      </aside>
      {shown ? <RunDetail view={shown} /> : <div className="run-detail empty" />}
    </section>
  );
}

function RunDetail({ view }: { view: RunView }) {
  const { counters } = view;
  const elapsed = view.endedAt !== null ? view.endedAt - view.startedAt : null;
  return (
    <div className="run-detail" data-status={view.status}>
      <header className="run-summary">
        <strong>{view.title}</strong>
        <span className="counter passed" data-counter="passed">
          Passed {counters.passed}
        </span>
        <span className="counter failed" data-counter="failed">
          Failed {counters.failed}
        </span>
        <span className="counter total" data-counter="total">
          Total {counters.total}
        </span>
        <span className="muted">{durationText(elapsed)}</span>
        {view.exitCode !== null && <span className="muted">exit code {view.exitCode}</span>}
      </header>
      {view.error && <p className="error">{view.error}</p>}
      {view.breakpoint && <Breakpoint file={view.breakpoint} />}
      <div className="run-body">
        <ul className="results-tree" role="tree" aria-label="Results">
          {view.entries.map((entry) => (
            <ResultRow key={entry.id} entry={entry} depth={0} />
          ))}
        </ul>
        <RawLog runId={view.id} length={view.logLength} />
      </div>
    </div>
  );
}

function ResultRow({ entry, depth }: { entry: ResultEntry; depth: number }) {
  const [open, setOpen] = useState(true);
  const word = statusWord(entry.status);
  return (
    <li
      role="treeitem"
      aria-expanded={entry.children.length ? open : undefined}
      data-entry={entry.name}
      data-status={word}
    >
      <div className="result-row" style={{ paddingLeft: depth * 14 + 4 }} onClick={() => setOpen(!open)}>
        <span className={`result-mark status-${word}`} aria-hidden>
          {word === 'pass' || word === 'end' ? '✓' : word === 'fail' || word === 'error' ? '✗' : '•'}
        </span>
        <span className="result-name">{entry.name}</span>
        <span className="result-duration muted">{durationText(entryDuration(entry))}</span>
      </div>
      {entry.detail && (
        <div className="result-detail" style={{ paddingLeft: depth * 14 + 22 }}>
          {entry.detail}
        </div>
      )}
      {open && entry.children.length > 0 && (
        <ul role="group">
          {entry.children.map((child) => (
            <ResultRow key={child.id} entry={child} depth={depth + 1} />
          ))}
        </ul>
      )}
    </li>
  );
}

const ROW = 18;

/** Only the visible lines are in the page, so a run of any size scrolls smoothly; it follows the end unless scrolled up. */
function RawLog({ runId, length }: { runId: number; length: number }) {
  const logLines = useRunner((state) => state.logLines);
  const box = useRef<HTMLDivElement>(null);
  const [top, setTop] = useState(0);
  const [height, setHeight] = useState(400);
  const following = useRef(true);

  useEffect(() => {
    const element = box.current;
    if (!element) return;
    setHeight(element.clientHeight || 400);
    if (following.current) element.scrollTop = element.scrollHeight;
  }, [length]);

  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    const element = event.currentTarget;
    setTop(element.scrollTop);
    following.current = element.scrollTop + element.clientHeight >= element.scrollHeight - ROW;
  };
  const first = Math.max(0, Math.floor(top / ROW) - 5);
  const last = Math.min(length, first + Math.ceil(height / ROW) + 10);
  const lines = logLines(runId, first, last);
  return (
    <div className="raw-log" ref={box} onScroll={onScroll} aria-label="Output" data-lines={length}>
      <div style={{ height: length * ROW, position: 'relative' }}>
        <pre style={{ top: first * ROW }}>
          {lines.map((line, index) => (
            <div key={first + index} className={line.startsWith('[stderr] ') ? 'stderr' : undefined}>
              {line || ' '}
            </div>
          ))}
        </pre>
      </div>
    </div>
  );
}

/** The breakpoint file the runner waits on, shown as it is. */
function Breakpoint({ file }: { file: string }) {
  const [text, setText] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    files.readText(file).then(
      (read) => current && setText(read),
      (error) => current && setText(`The breakpoint file could not be read: ${errorText(error)}`),
    );
    return () => {
      current = false;
    };
  }, [file]);
  return (
    <div className="run-breakpoint">
      <p>Paused at a breakpoint: {file}</p>
      {text !== null && <pre>{text}</pre>}
    </div>
  );
}
