// The run button above an open test case, suite or run profile: runs it in the chosen
// environment. Editors call `run` from index.ts the same way.
import { useState } from 'react';
import { PROFILE_SUFFIX, SUITE_SUFFIX } from '../../formats/runner';
import type { RunTarget } from './runs';
import { useRunner } from './store';

/** What a file runs as (its path relative to the project when inside it), or null when it is nothing to run. */
export function runTargetOf(projectFolder: string, file: string): RunTarget | null {
  const root = projectFolder.replace(/\/+$/, '');
  const path = file.startsWith(`${root}/`) ? file.slice(root.length + 1) : file;
  if (file.endsWith(SUITE_SUFFIX)) return { kind: 'suite', path };
  if (file.endsWith(PROFILE_SUFFIX)) return { kind: 'profile', path };
  if (file.endsWith('.tc.zelt')) return { kind: 'test', path };
  return null;
}

export function RunBar({
  projectFolder,
  file,
  environment,
}: {
  projectFolder: string;
  file: string;
  environment?: string;
}) {
  const run = useRunner((state) => state.run);
  const [chosen, setChosen] = useState(environment ?? '');
  const target = runTargetOf(projectFolder, file);
  if (!target) return null;
  const start = () => void run({ projectFolder, target, environment: chosen.trim() || undefined });
  return (
    <div className="run-bar" role="toolbar" aria-label="Run">
      <button type="button" className="primary run-button" onClick={start} title="Run (F5)">
        ▶ Run
      </button>
      <label className="muted">
        Environment{' '}
        <input
          name="environment"
          value={chosen}
          placeholder="default"
          onChange={(event) => setChosen(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') start();
          }}
        />
      </label>
    </div>
  );
}
