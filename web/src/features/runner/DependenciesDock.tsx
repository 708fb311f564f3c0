// The helper programs' state in a corner of the window, on every screen: opened by itself
// while tools are set up and whenever something needs the user's attention, folded to a
// one-line summary otherwise.
import { useEffect, useState } from 'react';
import { TOOL_IDS } from '../../formats/runner';
import { DependenciesPanel } from './DependenciesPanel';
import { useRunner } from './store';

export function DependenciesDock() {
  const dependencies = useRunner((state) => state.dependencies);
  const failed = TOOL_IDS.some((id) => dependencies.tools[id].status.endsWith('failed'));
  const attention = dependencies.phase === 'installing' || dependencies.phase === 'unavailable' || failed;
  const [open, setOpen] = useState(attention);
  useEffect(() => {
    if (attention) setOpen(true);
  }, [attention]);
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
