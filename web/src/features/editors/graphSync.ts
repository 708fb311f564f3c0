// Sends the node-graph updates that a page change needs, when the project keeps a node graph
// ("database.db" in its folder); without one the function nodes are left alone.
import * as files from '../../backend/files';
import { graphBackend, type GraphBackend } from '../../backend/graph';
import {
  functionChangeUpdates,
  pageDeletedUpdates,
  pageRenamedUpdates,
  type FunctionChange,
  type NodeUpdate,
  qualifiedFunctionName,
} from './graphPlan';

export interface GraphSyncDeps {
  backend: GraphBackend;
  exists: (path: string) => Promise<boolean>;
}

const realDeps: GraphSyncDeps = { backend: graphBackend, exists: files.exists };

async function hasGraph(projectPath: string, deps: GraphSyncDeps): Promise<boolean> {
  return deps.exists(`${projectPath.replace(/\/+$/, '')}/database.db`);
}

async function send(projectPath: string, updates: readonly NodeUpdate[], deps: GraphSyncDeps): Promise<void> {
  for (const update of updates) {
    await deps.backend.updateFunctionNode(projectPath, update.fnId, update.changes);
    if (update.clearTestCaseOf !== undefined) {
      await deps.backend.updateTestCasePath(projectPath, update.clearTestCaseOf, '');
    }
  }
}

/** Functions of a page were renamed, deleted or given new parameters. */
export async function syncFunctionChanges(
  projectPath: string,
  pagePath: string,
  changes: readonly FunctionChange[],
  deps: GraphSyncDeps = realDeps,
): Promise<void> {
  if (changes.length === 0 || !(await hasGraph(projectPath, deps))) return;
  for (const change of changes) {
    const nodes = await deps.backend.findFunctions(projectPath, qualifiedFunctionName(pagePath, change.name));
    await send(projectPath, functionChangeUpdates(nodes, pagePath, change), deps);
  }
}

/** A page was deleted (`newPagePath` undefined) or renamed. */
export async function syncPageMoved(
  projectPath: string,
  oldPagePath: string,
  newPagePath: string | undefined,
  deps: GraphSyncDeps = realDeps,
): Promise<void> {
  if (!(await hasGraph(projectPath, deps))) return;
  const nodes = await deps.backend.findFunctionsInFiles(projectPath, oldPagePath);
  const updates =
    newPagePath === undefined
      ? pageDeletedUpdates(nodes, oldPagePath)
      : pageRenamedUpdates(nodes, oldPagePath, newPagePath);
  await send(projectPath, updates, deps);
}
