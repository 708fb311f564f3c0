// The helper programs: their install state, runs and results.
export { DependenciesDock } from './DependenciesDock';
export { DependenciesPanel } from './DependenciesPanel';
export { RunBar, runTargetOf } from './RunBar';
export { RunFileEditor, isRunFile } from './RunFileEditor';
export { RunsDock } from './RunsDock';
export { RunsPanel } from './RunsPanel';
export { dryRunSteps, installRunnerHost, run, runnerStore, useRunner } from './store';
export type { RunnerHost } from './host';
export type { DryRunRequest, RunRequest, RunTarget, ToolAnswer } from './runs';
export { setTracker, shellRunnerHost } from './shellHost';
export { dependenciesFolderOf } from './installer';
export { joinPath } from './host';
export { runnerContext } from './runs';
export type { ToolProcess, ToolHandlers } from './host';
