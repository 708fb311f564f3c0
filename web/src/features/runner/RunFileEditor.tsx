// The form in which a test suite or run profile is edited. The file is read when it opens
// and written whole on Save (Ctrl+S); a file that cannot be read as one is shown with the
// reason and never overwritten.
import { useEffect, useState, type KeyboardEvent, type ReactNode } from 'react';
import { errorText } from '../../backend/errors';
import * as files from '../../backend/files';
import {
  PROFILE_SUFFIX,
  SUITE_SUFFIX,
  parseProfile,
  parseSuite,
  serialize,
  type RunProfile,
  type TestSuite,
} from '../../formats/runner';

export const isRunFile = (file: string): boolean => file.endsWith(SUITE_SUFFIX) || file.endsWith(PROFILE_SUFFIX);

type Loaded = { kind: 'suite'; value: TestSuite } | { kind: 'profile'; value: RunProfile };

function read(file: string, text: string): Loaded {
  return file.endsWith(SUITE_SUFFIX)
    ? { kind: 'suite', value: parseSuite(text, file) }
    : { kind: 'profile', value: parseProfile(text, file) };
}

const lines = (list: string[]): string => list.join('\n');
const listOf = (text: string): string[] =>
  text
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '');

export function RunFileEditor({ file }: { file: string }) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [saved, setSaved] = useState<'saved' | 'changed' | 'saving'>('saved');

  useEffect(() => {
    let current = true;
    files.readText(file).then(
      (text) => {
        if (!current) return;
        try {
          setLoaded(read(file, text));
          setProblem(null);
        } catch (error) {
          setProblem(errorText(error));
        }
      },
      (error) => current && setProblem(`${file} could not be read: ${errorText(error)}`),
    );
    return () => {
      current = false;
    };
  }, [file]);

  if (problem) return <p className="error run-file-problem">{problem}</p>;
  if (!loaded) return <p className="muted run-file-editor">Reading…</p>;

  const change = (update: Partial<TestSuite & RunProfile>) => {
    setLoaded({ ...loaded, value: { ...loaded.value, ...update } } as Loaded);
    setSaved('changed');
  };
  const save = async () => {
    setSaved('saving');
    try {
      await files.writeText(file, serialize(loaded.value));
      setSaved('saved');
    } catch (error) {
      setProblem(`${file} was not saved: ${errorText(error)}`);
    }
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if ((event.ctrlKey || event.metaKey) && event.key === 's') {
      event.preventDefault();
      void save();
    }
  };
  const { value } = loaded;
  return (
    <form
      className="run-file-editor"
      data-kind={loaded.kind}
      onKeyDown={onKeyDown}
      onSubmit={(event) => {
        event.preventDefault();
        void save();
      }}
    >
      <Field label="Name">
        <input name="name" value={value.name} onChange={(event) => change({ name: event.target.value })} />
      </Field>
      <Field label="Description">
        <input
          name="description"
          value={value.description}
          onChange={(event) => change({ description: event.target.value })}
        />
      </Field>
      {loaded.kind === 'profile' && (
        <>
          <Field label="Environment">
            <input
              name="environment"
              value={loaded.value.environment}
              onChange={(event) => change({ environment: event.target.value })}
            />
          </Field>
          <Field label="Test suites (one path a line)">
            <textarea
              name="suites"
              rows={3}
              value={lines(loaded.value.suites)}
              onChange={(event) => change({ suites: listOf(event.target.value) })}
            />
          </Field>
        </>
      )}
      <Field label="Test cases (one path a line, relative to the project)">
        <textarea
          name="tests"
          rows={6}
          value={lines(value.tests)}
          onChange={(event) => change({ tests: listOf(event.target.value) })}
        />
      </Field>
      {loaded.kind === 'profile' && (
        <div className="run-file-row">
          <Field label="Browser">
            <select
              name="browser"
              value={loaded.value.browser}
              onChange={(event) => change({ browser: event.target.value })}
            >
              {['chromium', 'chrome', 'firefox', 'webkit', 'edge'].map((browser) => (
                <option key={browser}>{browser}</option>
              ))}
            </select>
          </Field>
          <Field label="Retries">
            <input
              name="retries"
              type="number"
              min={0}
              value={loaded.value.retries}
              onChange={(event) => change({ retries: Math.max(0, Math.floor(Number(event.target.value) || 0)) })}
            />
          </Field>
          <Field label="Workers">
            <input
              name="workers"
              type="number"
              min={1}
              value={loaded.value.workers}
              onChange={(event) => change({ workers: Math.max(1, Math.floor(Number(event.target.value) || 1)) })}
            />
          </Field>
          <label className="check">
            <input
              type="checkbox"
              name="headless"
              checked={loaded.value.headless}
              onChange={(event) => change({ headless: event.target.checked })}
            />{' '}
            Headless
          </label>
        </div>
      )}
      <footer>
        <button type="submit" className="primary" disabled={saved === 'saving'}>
          Save
        </button>
        <span className="muted" data-saved={saved}>
          {saved === 'changed' ? 'Not saved yet (Ctrl+S)' : saved === 'saving' ? 'Saving…' : 'Saved'}
        </span>
      </footer>
    </form>
  );
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="run-file-field">
      <span className="muted">{label}</span>
      {children}
    </label>
  );
}
