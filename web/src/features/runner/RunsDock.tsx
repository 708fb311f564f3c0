// The runs at the bottom of the window once there is one: folded to a line of counters, or
// open with the results tree and the raw log.
import { useEffect, useState } from 'react';
import { RunsPanel } from './RunsPanel';
import { useRunner } from './store';

export function RunsDock() {
  const runs = useRunner((state) => state.runs);
  const latest = runs[0]?.id ?? null;
  const [open, setOpen] = useState(true);
  // A new run opens the view.
  useEffect(() => {
    if (latest !== null) setOpen(true);
  }, [latest]);
  if (runs.length === 0) return null;
  const going = runs.filter((view) => view.endedAt === null && view.status !== 'error').length;
  return (
    <section className={`runs-dock${open ? ' open' : ''}`} aria-label="Runs">
      <button type="button" className="runs-dock-toggle" onClick={() => setOpen(!open)} aria-expanded={open}>
        {open ? '▾' : '▸'} Runs ({runs.length}){going > 0 ? ` · ${going} running` : ''}
      </button>
      {open && <RunsPanel />}
    </section>
  );
}
