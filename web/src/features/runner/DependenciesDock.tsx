// The helper programs' state in the window's status bar, on every screen: a one-line summary
// that opens the full panel above the bar, by itself while tools are set up so the progress
// shows. The bar takes its own row, so the summary never covers the screen above it.
import { useEffect, useState } from 'react';
import { TOOL_IDS } from '../../formats/runner';
import { DependenciesPanel } from './DependenciesPanel';
import { useRunner } from './store';

export function DependenciesDock() {
  const dependencies = useRunner((state) => state.dependencies);
  const failed = TOOL_IDS.some((id) => dependencies.tools[id].status.endsWith('failed'));
  const installing = dependencies.phase === 'installing';
  const [open, setOpen] = useState(installing);
  useEffect(() => {
    if (installing) setOpen(true);
  }, [installing]);
  let summary = 'Checking tools…';
  if (dependencies.status) summary = dependencies.status;
  else if (dependencies.phase === 'unconfigured') summary = 'Tools: no tool store';
  else if (dependencies.phase === 'installing') summary = dependencies.message ?? 'Installing tools…';
  else if (failed) summary = 'Some tools are not installed';
  else if (dependencies.phase === 'done') summary = 'Tools installed';
  return (
    <footer className="status-bar">
      <details
        className={`dependencies-dock${failed || dependencies.status ? ' attention' : ''}`}
        open={open}
        onToggle={(event) => setOpen(event.currentTarget.open)}
      >
        <summary title={dependencies.message ?? undefined}>{summary}</summary>
        <DependenciesPanel />
      </details>
    </footer>
  );
}
