// The helper-program feature's state: the tools' install state and the runs, with the
// actions behind the dependencies screen, the run buttons and the results view.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { useStore } from 'zustand';
import { snapshotEntries, type Counters, type ResultEntry } from '../../formats/runner';
import type { RunnerHost } from './host';
import { checkDependencies, initialDependencyState, type DependencyState } from './installer';
import {
  agentReportAddress,
  cleanAgentData,
  controlApp,
  dryRun,
  startRun,
  stopRun,
  type DryRunRequest,
  type Run,
  type RunRequest,
  type RunStatus,
} from './runs';

/** What a view shows of one run: copies, so later output does not change a rendered frame. */
export interface RunView {
  id: number;
  title: string;
  target: RunRequest['target'];
  environment: string;
  status: RunStatus;
  counters: Counters;
  entries: ResultEntry[];
  /** Lines in the raw log (the lines themselves are read with `logLines`). */
  logLength: number;
  exitCode: number | null;
  startedAt: number;
  endedAt: number | null;
  error: string | null;
  breakpoint: string | null;
  agentSessionId: string | null;
}

export interface RunnerState {
  dependencies: DependencyState;
  runs: RunView[];
  selectedRun: number | null;
  /** Problems to show once (self-healing data not saved, a run that could not start). */
  problems: string[];
}

export interface RunnerActions {
  checkDependencies(): Promise<DependencyState>;
  run(request: RunRequest): Promise<number>;
  dryRun(request: DryRunRequest): ReturnType<typeof dryRun>;
  /** Starts or stops an environment's app and waits for its address to follow. */
  controlApp(request: Parameters<typeof controlApp>[1]): ReturnType<typeof controlApp>;
  cleanAgentData(projectFolder: string): ReturnType<typeof cleanAgentData>;
  agentReportAddress(projectFolder: string, testSessionId: string): ReturnType<typeof agentReportAddress>;
  stop(runId: number): Promise<void>;
  select(runId: number | null): void;
  /** Removes finished runs from the list. */
  clearFinished(): void;
  takeProblems(): string[];
  /** Lines `from`..`to` of a run's raw log. */
  logLines(runId: number, from: number, to: number): string[];
}

export type RunnerStore = StoreApi<RunnerState & RunnerActions>;

function viewOf(run: Run): RunView {
  return {
    id: run.id,
    title: run.title,
    target: run.request.target,
    environment: run.request.environment ?? '',
    status: run.status,
    counters: { ...run.results.counters },
    entries: snapshotEntries(run.results.entries),
    logLength: run.log.length,
    exitCode: run.exitCode,
    startedAt: run.startedAt,
    endedAt: run.endedAt,
    error: run.error,
    breakpoint: run.results.breakpoint,
    agentSessionId: run.results.agentSessionId,
  };
}

export function createRunnerStore(host: RunnerHost): RunnerStore {
  const live = new Map<number, Run>();
  return createStore<RunnerState & RunnerActions>()((set, get) => {
    const events = {
      changed: (run: Run) => {
        live.set(run.id, run);
        const view = viewOf(run);
        set((state) => {
          const known = state.runs.some((item) => item.id === run.id);
          return { runs: known ? state.runs.map((item) => (item.id === run.id ? view : item)) : [view, ...state.runs] };
        });
      },
      problem: (text: string) => set((state) => ({ problems: [...state.problems, text] })),
    };
    return {
      dependencies: initialDependencyState(),
      runs: [],
      selectedRun: null,
      problems: [],

      checkDependencies: () => checkDependencies(host, (dependencies) => set({ dependencies })),

      async run(request) {
        const run = await startRun(host, request, events);
        events.changed(run);
        set({ selectedRun: run.id });
        if (run.error) events.problem(run.error);
        return run.id;
      },

      async stop(runId) {
        const run = live.get(runId);
        if (!run) return;
        try {
          await stopRun(host, run, events);
        } catch (error) {
          events.problem(`The run could not be stopped: ${error instanceof Error ? error.message : String(error)}`);
        }
      },

      dryRun: (request) => dryRun(host, request),
      controlApp: (request) => controlApp(host, request),
      cleanAgentData: (projectFolder) => cleanAgentData(host, projectFolder),
      agentReportAddress: (projectFolder, testSessionId) => agentReportAddress(host, projectFolder, testSessionId),

      select: (selectedRun) => set({ selectedRun }),

      clearFinished() {
        const running = (view: RunView) => view.endedAt === null && view.status !== 'error';
        for (const view of get().runs) if (!running(view)) live.delete(view.id);
        set((state) => ({
          runs: state.runs.filter(running),
          selectedRun: state.runs.some((view) => view.id === state.selectedRun && running(view))
            ? state.selectedRun
            : null,
        }));
      },

      takeProblems() {
        const { problems } = get();
        if (problems.length > 0) set({ problems: [] });
        return problems;
      },

      logLines: (runId, from, to) => live.get(runId)?.log.slice(from, to) ?? [],
    };
  });
}

let shared: RunnerStore | null = null;

/** The program's one runner store; made on first use with the host given at start-up. */
export function installRunnerHost(host: RunnerHost): RunnerStore {
  shared = createRunnerStore(host);
  return shared;
}

export function runnerStore(): RunnerStore {
  if (!shared) throw new Error('the helper programs are not set up yet');
  return shared;
}

export function useRunner<T>(pick: (state: RunnerState & RunnerActions) => T): T {
  return useStore(runnerStore(), pick);
}

/** Starts a run from anywhere (the editors' and the tree's run buttons). */
export const run = (request: RunRequest): Promise<number> => runnerStore().getState().run(request);

/** Checks steps without running them (the editors' check before a run). */
export const dryRunSteps = (request: DryRunRequest) => runnerStore().getState().dryRun(request);
