// The helper programs' state in a corner of the window, on every screen: opened by itself
// while tools are set up, so the progress shows; folded to a one-line summary otherwise. A
// failure turns the summary red but leaves it folded: without a tool store (the default) it
// would otherwise cover the editors on every start.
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
  else if (dependencies.phase === 'installing') summary = dependencies.message ?? 'Installing tools…';
  else if (failed) summary = 'Some tools are not installed';
  else if (dependencies.phase === 'done') summary = 'Tools installed';
  return (
    <details
      className={`dependencies-dock${failed || dependencies.status ? ' attention' : ''}`}
      open={open}
      onToggle={(event) => setOpen(event.currentTarget.open)}
    >
      <summary>{summary}</summary>
      <DependenciesPanel />
    </details>
  );
}
