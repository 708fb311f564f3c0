// Runs of the runner: start one (a test case, a suite or a profile, in an environment),
// read its output into live results, stop it, and the dry run that checks steps without
// running them. Several runs (and other tools) may be going at once.
import {
  RunResults,
  appArgs,
  openAgentReportArgs,
  qeloCleanArgs,
  waitForAppState,
  dryRunArgs,
  dryRunOutcome,
  mergeSnaps,
  readAutoheal,
  recorderCommand,
  runArgs,
  snapsFile,
  type AutohealRecord,
  type RunnerContext,
} from '../../formats/runner';
import { dependenciesFolderOf } from './installer';
import type { RunnerHost, ToolProcess } from './host';

export type RunTarget =
  { kind: 'test'; path: string } | { kind: 'suite'; path: string } | { kind: 'profile'; path: string };

export interface RunRequest {
  projectFolder: string;
  target: RunTarget;
  environment?: string;
  debug?: boolean;
  /** An agent-driven run. */
  agent?: boolean;
}

export type RunStatus = 'starting' | 'running' | 'passed' | 'failed' | 'stopped' | 'error';

export interface Run {
  id: number;
  title: string;
  request: RunRequest;
  args: string[];
  status: RunStatus;
  pid: number | null;
  results: RunResults;
  /** Every output line as printed, standard error marked. */
  log: string[];
  exitCode: number | null;
  startedAt: number;
  endedAt: number | null;
  error: string | null;
}

export interface RunEvents {
  /** The run changed (many lines may be behind one call). */
  changed(run: Run): void;
  /** Something the user should see now (a failure to save self-healing data). */
  problem?(text: string): void;
  /** A line the recorder must get on its standard input (steps replayed into its browser). */
  toRecorder?(line: string): void;
}

let nextRunId = 1;

export async function runnerContext(host: RunnerHost, projectFolder: string, debug = false): Promise<RunnerContext> {
  return { projectFolder, appDataFolder: await host.appDataFolder(), cacheFolder: await host.cacheFolder(), debug };
}

function titleOf(target: RunTarget): string {
  const name = target.path.split('/').pop() ?? target.path;
  return name.replace(/\.(web|api|mobile)?\.?tc\.zelt$|\.suite\.zelt$|\.profile\.zelt$/, '');
}

/** Starts a run; the returned run changes as output arrives (see `events.changed`). */
export async function startRun(host: RunnerHost, request: RunRequest, events: RunEvents): Promise<Run> {
  const context = await runnerContext(host, request.projectFolder, request.debug);
  const { target } = request;
  const args = runArgs(context, {
    agent: request.agent,
    test: target.kind === 'test' ? target.path : undefined,
    suite: target.kind === 'suite' ? target.path : undefined,
    profile: target.kind === 'profile' ? target.path : undefined,
    environment: request.environment,
  });
  const run: Run = {
    id: nextRunId++,
    title: titleOf(target),
    request,
    args,
    status: 'starting',
    pid: null,
    results: new RunResults(() => host.now()),
    log: [],
    exitCode: null,
    startedAt: host.now(),
    endedAt: null,
    error: null,
  };
  host.track('run_test_clicked', { target: target.kind, environment: request.environment ?? '' });
  const healing = new AutohealWriter(host, request.projectFolder, (text) => events.problem?.(text));
  const folder = dependenciesFolderOf(context.appDataFolder);
  let process: ToolProcess | null = null;
  const changed = coalesce(() => events.changed(run));
  try {
    process = await host.spawn('cli', args, folder, {
      line: (text, stream) => {
        run.log.push(stream === 'stderr' ? `[stderr] ${text}` : text);
        const read = run.results.add(text);
        if (read.kind === 'unauthorized') void host.ping().catch(() => undefined);
        else if (read.kind === 'autoheal') healing.add(read.data);
        else if (read.kind === 'remoteCommand') events.toRecorder?.(recorderCommand(read.command, read.value));
        changed();
      },
      close: (code) => {
        run.exitCode = code;
        run.endedAt = host.now();
        if (run.status !== 'stopped')
          run.status = code === 0 && run.results.counters.failed === 0 ? 'passed' : 'failed';
        changed.flush();
        void healing.flush();
      },
      error: (message) => {
        run.error = message;
        run.log.push(`[error] ${message}`);
        changed();
      },
    });
  } catch (error) {
    run.status = 'error';
    run.error = `The runner could not be started: ${error instanceof Error ? error.message : String(error)}`;
    run.endedAt = host.now();
    events.changed(run);
    return run;
  }
  run.pid = process.pid;
  if (run.status === 'starting') run.status = 'running';
  events.changed(run);
  return run;
}

/** Stops a run and every process it started. */
export async function stopRun(host: RunnerHost, run: Run, events: RunEvents): Promise<void> {
  if (run.pid === null || run.endedAt !== null) return;
  run.status = 'stopped';
  events.changed(run);
  await host.stop(run.pid);
}

/** Checks steps without running them: the runner's dry run of a temporary test file. */
export interface DryRunRequest {
  projectFolder: string;
  /** A temporary test file holding the steps to check. */
  testFile: string;
  profile?: string;
  environment?: string;
}

export async function dryRun(
  host: RunnerHost,
  request: DryRunRequest,
): Promise<{ ok: true } | { ok: false; error: string }> {
  const context = await runnerContext(host, request.projectFolder);
  const args = dryRunArgs(context, {
    test: request.testFile,
    profile: request.profile,
    environment: request.environment,
  });
  try {
    const output = await host.execute('cli', args, dependenciesFolderOf(context.appDataFolder));
    return dryRunOutcome(output.code, output.stdout, output.stderr);
  } catch (error) {
    return { ok: false, error: `The runner could not be started: ${String(error)}` };
  }
}

/**
 * Calls `fire` at most once per frame-sized interval while lines pour in, so a run printing
 * thousands of lines a second costs a view tens of updates, not thousands.
 */
export function coalesce(fire: () => void, intervalMs = 50): (() => void) & { flush(): void } {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const schedule = () => {
    if (timer !== null) return;
    timer = setTimeout(() => {
      timer = null;
      fire();
    }, intervalMs);
  };
  return Object.assign(schedule, {
    flush() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      fire();
    },
  });
}

/** Stores self-healing data into each page's snapshot file, one write at a time. */
class AutohealWriter {
  private pending: AutohealRecord[] = [];
  private writing: Promise<void> = Promise.resolve();

  constructor(
    private readonly host: RunnerHost,
    private readonly projectFolder: string,
    private readonly problem: (text: string) => void,
  ) {}

  add(data: unknown): void {
    const record = readAutoheal(data);
    if (!record) return;
    this.pending.push(record);
    void this.flush();
  }

  flush(): Promise<void> {
    this.writing = this.writing.then(() => this.writePending());
    return this.writing;
  }

  private async writePending(): Promise<void> {
    const records = this.pending;
    this.pending = [];
    const byFile = new Map<string, AutohealRecord[]>();
    for (const record of records) {
      const file = snapsFile(this.projectFolder, record.pagePath);
      if (!file) {
        this.problem(`Self-healing data for ${record.pagePath} was not saved: the page is outside the project.`);
        continue;
      }
      byFile.set(file, [...(byFile.get(file) ?? []), record]);
    }
    for (const [file, list] of byFile) {
      try {
        const folder = file.slice(0, file.lastIndexOf('/'));
        await this.host.createFolder(folder);
        await this.host.writeText(file, mergeSnaps(await this.host.readText(file), list));
      } catch (error) {
        this.problem(
          `Self-healing data was not saved to ${file}: ${error instanceof Error ? error.message : String(error)}`,
        );
      }
    }
  }
}

export type ToolAnswer = { ok: true; output: string } | { ok: false; error: string };

/** Runs one runner subcommand to its end; a non-zero exit or a start failure is an error. */
async function runToEnd(host: RunnerHost, appDataFolder: string, args: string[]): Promise<ToolAnswer> {
  try {
    const output = await host.execute('cli', args, dependenciesFolderOf(appDataFolder));
    if (output.code === 0) return { ok: true, output: output.stdout };
    return { ok: false, error: output.stderr.trim() || `the runner ended with exit code ${output.code ?? 'none'}` };
  } catch (error) {
    return {
      ok: false,
      error: `The runner could not be started: ${error instanceof Error ? error.message : String(error)}`,
    };
  }
}

/**
 * Starts or stops the app under test of an environment, then asks the environment's address
 * until it answers (start) or stops answering (stop): up to 10 times, 3 seconds apart.
 */
export async function controlApp(
  host: RunnerHost,
  request: {
    projectFolder: string;
    action: 'start-app' | 'stop-app';
    environment: string;
    appPath: string;
    url: string;
  },
  wait?: Parameters<typeof waitForAppState>[2],
): Promise<ToolAnswer> {
  const context = await runnerContext(host, request.projectFolder);
  const ran = await runToEnd(host, context.appDataFolder, appArgs(context, request.action, request));
  if (!ran.ok) return ran;
  const wantUp = request.action === 'start-app';
  if (await waitForAppState(() => host.reachable(request.url), wantUp, wait)) return ran;
  return {
    ok: false,
    error: `${request.url} ${wantUp ? 'did not start answering' : 'still answers'} after 30 seconds`,
  };
}

/** Clears the runner's AI-agent caches. */
export async function cleanAgentData(host: RunnerHost, projectFolder: string): Promise<ToolAnswer> {
  const context = await runnerContext(host, projectFolder);
  return runToEnd(host, context.appDataFolder, qeloCleanArgs(context));
}

/** The address of an agent session's report, from the runner's "[agent-report]" line. */
export async function agentReportAddress(host: RunnerHost, projectFolder: string, testSessionId: string) {
  const context = await runnerContext(host, projectFolder);
  const ran = await runToEnd(host, context.appDataFolder, openAgentReportArgs(context, testSessionId));
  if (!ran.ok) return ran;
  const line = ran.output.split(/\r?\n/).find((text) => text.includes('[agent-report]'));
  if (!line) return { ok: false as const, error: 'The runner named no report for this session.' };
  return { ok: true as const, output: line.slice(line.indexOf('[agent-report]') + '[agent-report]'.length).trim() };
}
