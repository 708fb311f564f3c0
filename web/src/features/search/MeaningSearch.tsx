// Search the project's functions or test cases by what they do, through the vector search tool.
// The project is indexed on demand (with progress); a found function opens its page at the
// function, a found test case opens the test case. Every refusal of the tool is shown.
import { useState, type FormEvent } from 'react';
import type { VectorHit, VectorIndexName } from '../../formats/recorder';
import * as files from '../../backend/files';
import { openAt } from '../editors';
import { vectorIndexProject, vectorQuery, type VectorIndexProgress } from '../tools';
import type { WorkspaceContext } from '../workspace';

const INDEX_LABELS: Record<VectorIndexName, { one: string; plural: string; button: string }> = {
  function: { one: 'function', plural: 'functions', button: 'Functions' },
  test: { one: 'test case', plural: 'test cases', button: 'Test cases' },
};

const counted = (count: number, index: VectorIndexName) =>
  `${count} ${count === 1 ? INDEX_LABELS[index].one : INDEX_LABELS[index].plural}`;

type Indexing =
  | { kind: 'idle' }
  | { kind: 'indexing'; progress: VectorIndexProgress | null }
  | { kind: 'done'; documents: number; skipped: string[] }
  | { kind: 'failed'; error: string };

type Searching =
  | { kind: 'idle' }
  | { kind: 'searching' }
  | { kind: 'done'; query: string; hits: VectorHit[] }
  | { kind: 'failed'; error: string };

/** The line of a page file where the function `name` starts (from 1), if it is there. */
export function functionLine(text: string, name: string): number | undefined {
  const lines = text.split(/\r?\n/);
  const at = lines.findIndex((line) => {
    const header = line.trim();
    if (!header.startsWith('^^')) return false;
    const signature = header.slice(2);
    const paren = signature.indexOf('(');
    const written = (paren < 0 ? signature : signature.slice(0, paren)).trim();
    return written === name || written.endsWith(`::${name}`);
  });
  return at < 0 ? undefined : at + 1;
}

function progressText(index: VectorIndexName, progress: VectorIndexProgress | null): string {
  const what = INDEX_LABELS[index].plural;
  if (!progress) return `Reading the project's ${what}…`;
  const batches =
    progress.batches > 1 ? ` (batch ${Math.min(progress.sent + 1, progress.batches)} of ${progress.batches})` : '';
  return `Indexing ${counted(progress.documents, index)}${batches}…`;
}

export function MeaningSearch({ project, openFile }: WorkspaceContext) {
  const [index, setIndex] = useState<VectorIndexName>('function');
  const [testType, setTestType] = useState('');
  const [query, setQuery] = useState('');
  const [indexing, setIndexing] = useState<Indexing>({ kind: 'idle' });
  const [searching, setSearching] = useState<Searching>({ kind: 'idle' });
  const root = project.path.replace(/\/+$/, '');
  const what = INDEX_LABELS[index].plural;

  const choose = (next: VectorIndexName) => {
    setIndex(next);
    setIndexing({ kind: 'idle' });
    setSearching({ kind: 'idle' });
  };

  const buildIndex = async () => {
    setIndexing({ kind: 'indexing', progress: null });
    const outcome = await vectorIndexProject({ projectFolder: root, index }, (progress) =>
      setIndexing({ kind: 'indexing', progress }),
    );
    setIndexing(outcome.ok ? { kind: 'done', ...outcome.value } : { kind: 'failed', error: outcome.error });
  };

  const search = async (event?: FormEvent) => {
    event?.preventDefault();
    const text = query.trim();
    if (text === '') return;
    setSearching({ kind: 'searching' });
    const outcome = await vectorQuery({
      projectFolder: root,
      index,
      query: text,
      testType: index === 'test' && testType ? testType : undefined,
    });
    setSearching(
      outcome.ok ? { kind: 'done', query: text, hits: outcome.value } : { kind: 'failed', error: outcome.error },
    );
  };

  const open = async (hit: VectorHit) => {
    const path = `${root}/${hit.file}`;
    if (index !== 'function') return openFile(path);
    const text = await files.readText(path).catch(() => '');
    const line = functionLine(text, hit.name);
    if (line) openAt(path, { line }, openFile);
    else openFile(path);
  };

  const busy = indexing.kind === 'indexing';
  return (
    <div className="meaning-search" data-index={index}>
      <div className="search-modes" role="radiogroup" aria-label="Search in">
        {(Object.keys(INDEX_LABELS) as VectorIndexName[]).map((name) => (
          <button
            key={name}
            type="button"
            role="radio"
            aria-checked={index === name}
            className={index === name ? 'active' : ''}
            disabled={busy}
            onClick={() => choose(name)}
          >
            {INDEX_LABELS[name].button}
          </button>
        ))}
      </div>
      <form onSubmit={(event) => void search(event)}>
        <input
          aria-label="Search by meaning"
          placeholder={`What the ${what} do (Enter)`}
          value={query}
          onChange={(event) => setQuery(event.target.value)}
        />
        {index === 'test' && (
          <label>
            Type{' '}
            <select value={testType} onChange={(event) => setTestType(event.target.value)}>
              <option value="">All</option>
              <option value="web">Web</option>
              <option value="api">API</option>
              <option value="mobile">Mobile</option>
            </select>
          </label>
        )}
        <button type="button" className="vector-index" disabled={busy} onClick={() => void buildIndex()}>
          {busy ? 'Indexing…' : `Index ${what}`}
        </button>
      </form>
      {indexing.kind === 'indexing' && (
        <p className="muted vector-progress" role="status">
          {progressText(index, indexing.progress)}
        </p>
      )}
      {indexing.kind === 'done' && (
        <p className="muted vector-indexed" role="status">
          Indexed {counted(indexing.documents, index)}.
        </p>
      )}
      {indexing.kind === 'done' && indexing.skipped.length > 0 && (
        <details className="vector-skipped">
          <summary>
            {indexing.skipped.length} file{indexing.skipped.length === 1 ? '' : 's'} left out
          </summary>
          <ul>
            {indexing.skipped.map((reason) => (
              <li key={reason}>{reason}</li>
            ))}
          </ul>
        </details>
      )}
      {indexing.kind === 'failed' && (
        <p className="error vector-error" role="alert">
          {indexing.error}
        </p>
      )}
      {searching.kind === 'searching' && <p className="muted">Searching…</p>}
      {searching.kind === 'failed' && (
        <p className="error vector-error" role="alert">
          Search failed: {searching.error}
        </p>
      )}
      {searching.kind === 'done' && (
        <>
          <div className="search-summary muted">
            {searching.hits.length === 0
              ? `No ${what} match "${searching.query}". Index the ${what} if they changed.`
              : counted(searching.hits.length, index)}
          </div>
          <ul className="search-results vector-hits">
            {searching.hits.map((hit) => (
              <li key={hit.id} data-id={hit.id}>
                <button
                  className="search-file vector-hit"
                  title={hit.text || hit.file}
                  disabled={!hit.file}
                  onClick={() => void open(hit)}
                >
                  {index === 'function' ? hit.id : hit.name}
                  {hit.score !== null && <span className="muted vector-score"> {hit.score.toFixed(2)}</span>}
                </button>
                {hit.file && <div className="muted vector-file">{hit.file}</div>}
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}
