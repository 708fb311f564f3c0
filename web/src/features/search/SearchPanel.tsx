// Search in the project's files, by name or by content. A content hit lists the lines that hold
// the text; choosing one opens the file at that line. The test cases found export as CSV.
// "Meaning" searches the functions and test cases through the vector search tool instead.
import { useState, type FormEvent } from 'react';
import { errorText } from '../../backend/errors';
import * as files from '../../backend/files';
import { saveTestCasesCsv, searchTextInFiles } from '../../backend/search';
import { notify } from '../../ui';
import { openAt, testCasesCsv } from '../editors';
import type { WorkspaceContext } from '../workspace';
import { MeaningSearch } from './MeaningSearch';
import { findLines, matchesName, SEARCHED_SUFFIXES, type FileHit } from './search';
import './search.css';

/** Files whose lines are read for a content search; more are listed without lines. */
const FILES_WITH_LINES = 200;

type Phase =
  | { kind: 'idle' }
  | { kind: 'searching' }
  | { kind: 'done'; text: string; hits: FileHit[] }
  | { kind: 'failed'; error: string };

export function SearchPanel(context: WorkspaceContext) {
  const [mode, setMode] = useState<'text' | 'meaning'>('text');
  return (
    <div className="search-panel" data-screen="search" data-mode={mode}>
      <div className="search-modes" role="tablist" aria-label="Search mode">
        {(['text', 'meaning'] as const).map((name) => (
          <button
            key={name}
            type="button"
            role="tab"
            aria-selected={mode === name}
            className={mode === name ? 'active' : ''}
            onClick={() => setMode(name)}
          >
            {name === 'text' ? 'Text' : 'Meaning'}
          </button>
        ))}
      </div>
      {mode === 'text' ? <TextSearch {...context} /> : <MeaningSearch {...context} />}
    </div>
  );
}

function TextSearch({ project, openFile }: WorkspaceContext) {
  const [text, setText] = useState('');
  const [contents, setContents] = useState(true);
  const [allFiles, setAllFiles] = useState(false);
  const [phase, setPhase] = useState<Phase>({ kind: 'idle' });
  const root = project.path.replace(/\/+$/, '');
  const relative = (path: string) => (path.startsWith(`${root}/`) ? path.slice(root.length + 1) : path);

  const run = async (event?: FormEvent) => {
    event?.preventDefault();
    if (text.trim() === '') return;
    setPhase({ kind: 'searching' });
    try {
      const found = await searchTextInFiles({
        text,
        basePath: root,
        // A content search reads only the project's own text files unless asked for all.
        fileExtensions: allFiles ? [] : [...SEARCHED_SUFFIXES],
        matchContent: contents,
      });
      const paths = (contents ? found : found.filter((path) => matchesName(relative(path), text))).sort();
      const hits: FileHit[] = await Promise.all(
        paths.map(async (path, i) => ({
          path,
          lines: contents && i < FILES_WITH_LINES ? findLines(await files.readText(path).catch(() => ''), text) : [],
        })),
      );
      setPhase({ kind: 'done', text, hits });
    } catch (error) {
      setPhase({ kind: 'failed', error: errorText(error) });
    }
  };

  const exportFound = async (hits: FileHit[]) => {
    try {
      const testCases = hits.filter((hit) => hit.path.endsWith('.tc.zelt'));
      const read = await Promise.all(
        testCases.map(async (hit) => ({ path: relative(hit.path), text: await files.readText(hit.path) })),
      );
      notify(`Exported to ${await saveTestCasesCsv(testCasesCsv(read))}`, 'info');
    } catch (error) {
      notify(`Not exported: ${errorText(error)}`);
    }
  };

  const testCaseCount = phase.kind === 'done' ? phase.hits.filter((hit) => hit.path.endsWith('.tc.zelt')).length : 0;

  return (
    <>
      <form onSubmit={(event) => void run(event)}>
        <input
          aria-label="Search in files"
          placeholder={contents ? 'Text in files (Enter)' : 'Part of a file name (Enter)'}
          value={text}
          autoFocus
          onChange={(event) => setText(event.target.value)}
        />
        <label>
          <input type="checkbox" checked={contents} onChange={() => setContents(!contents)} /> Contents
        </label>
        <label>
          <input type="checkbox" checked={allFiles} onChange={() => setAllFiles(!allFiles)} /> All files
        </label>
      </form>
      {phase.kind === 'searching' && <p className="muted">Searching…</p>}
      {phase.kind === 'failed' && (
        <p className="error" role="alert">
          Search failed: {phase.error}
        </p>
      )}
      {phase.kind === 'done' && (
        <>
          <div className="search-summary muted">
            {phase.hits.length === 0
              ? `No file ${contents ? 'holds' : 'is named like'} "${phase.text}"`
              : `${phase.hits.length} file${phase.hits.length === 1 ? '' : 's'}`}
            {testCaseCount > 0 && (
              <button className="link" onClick={() => void exportFound(phase.hits)}>
                Export {testCaseCount} test case{testCaseCount === 1 ? '' : 's'} as CSV
              </button>
            )}
          </div>
          <ul className="search-results">
            {phase.hits.map((hit) => (
              <li key={hit.path} data-path={hit.path}>
                <button className="search-file" title={hit.path} onClick={() => openFile(hit.path)}>
                  {relative(hit.path)}
                </button>
                {hit.lines.length > 0 && (
                  <ul>
                    {hit.lines.map((line) => (
                      <li key={line.number}>
                        <button
                          className="search-line"
                          data-line={line.number}
                          onClick={() => openAt(hit.path, { line: line.number }, openFile)}
                        >
                          <span className="muted">{line.number}</span> {line.before}
                          <mark>{line.match}</mark>
                          {line.after}
                        </button>
                      </li>
                    ))}
                  </ul>
                )}
              </li>
            ))}
          </ul>
        </>
      )}
    </>
  );
}
