// The graph of one project, with its store kept for as long as the project is open.
import { useMemo } from 'react';
import { graphBackend } from '../../backend/graph';
import { GraphView, type GraphViewProps } from './GraphView';
import { createGraphStore } from './store';

export function ProjectGraph({ projectPath, onOpen }: { projectPath: string; onOpen?: GraphViewProps['onOpen'] }) {
  const store = useMemo(() => createGraphStore({ backend: graphBackend, projPath: projectPath }), [projectPath]);
  return <GraphView store={store} onOpen={onOpen} />;
}
