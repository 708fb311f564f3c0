// Argument lists of the helper programs. Each builder gives the words exactly as the tool
// reads them; the caller starts the tool by its scope name with the tools' folder as the
// working folder.

/** What nearly every runner call starts with. */
export interface RunnerContext {
  /** The open project's folder. */
  projectFolder: string;
  /** The application data folder (the runner's work target). */
  appDataFolder: string;
  /** The application cache folder, where the runner finds the sign-in token. */
  cacheFolder: string;
  debug?: boolean;
}

export function commonArgs(context: RunnerContext): string[] {
  const args = ['--source', context.projectFolder, '--target', context.appDataFolder, '--ide', 'true'];
  args.push('--token-path', context.cacheFolder);
  if (context.debug) args.push('--debug', 'true');
  return args;
}

/** Adds `flag value` when the value is given. */
function flag(args: string[], name: string, value: string | undefined | null): void {
  if (value !== undefined && value !== null && value !== '') args.push(name, value);
}

export interface AppVersion {
  appName: string;
  version: string;
}

export interface RunOptions {
  /** An agent-driven run ("agent-run") instead of a plain one. */
  agent?: boolean;
  test?: string;
  suite?: string;
  profile?: string;
  environment?: string;
  mobileBuildFolder?: string;
  mobileCloudAppVersions?: AppVersion[];
}

export function runArgs(context: RunnerContext, options: RunOptions): string[] {
  const args = [...commonArgs(context), options.agent ? 'agent-run' : 'run'];
  flag(args, '--test', options.test);
  flag(args, '--suite', options.suite);
  flag(args, '--run-profile', options.profile);
  flag(args, '--environment', options.environment);
  flag(args, '--mobile-build-folder', options.mobileBuildFolder);
  if (options.mobileCloudAppVersions?.length) {
    const versions = options.mobileCloudAppVersions.map(({ appName, version }) => `${appName}:${version}`);
    args.push('--mobile-cloud-app-versions', versions.join(','));
  }
  return args;
}

export function dryRunArgs(
  context: RunnerContext,
  options: { test: string; profile?: string; environment?: string },
): string[] {
  const args = [...commonArgs(context), 'dry-run', '--test', options.test];
  flag(args, '--run-profile', options.profile);
  flag(args, '--environment', options.environment);
  return args;
}

export function runStepsInBrowserArgs(
  context: RunnerContext,
  options: { test: string; debugPort: number; environment?: string },
): string[] {
  const args = [...commonArgs(context), 'run-steps-in-browser', '--test', options.test];
  args.push('--debug-port', String(options.debugPort), '--run-hooks', 'true');
  flag(args, '--environment', options.environment);
  return args;
}

export function appArgs(
  context: RunnerContext,
  action: 'start-app' | 'stop-app',
  options: { environment: string; appPath: string },
): string[] {
  return [...commonArgs(context), action, '--environment', options.environment, '--app-path', options.appPath];
}

export const qeloCleanArgs = (context: RunnerContext): string[] => [...commonArgs(context), 'qelo-clean'];

export const openAgentReportArgs = (context: RunnerContext, testSessionId: string): string[] => [
  ...commonArgs(context),
  'open-agent-report',
  '--test-session-id',
  testSessionId,
  '--silent-mode',
  'true',
];

export const dumpWebDataArgs = (context: RunnerContext, url: string): string[] => [
  ...commonArgs({ ...context, debug: true }),
  'dump-web-data',
  '--url',
  url,
];

/** The recorder reads its browser folder from one word that carries its own double quotes. */
export const chromiumDirWord = (dependenciesFolder: string): string => `"chromiumDir=${dependenciesFolder}"`;

/**
 * How long the start-app / stop-app check waits: the environment's address is asked up to
 * `tries` times, `intervalMs` apart, until it is (or is no longer) reachable.
 */
export async function waitForAppState(
  reachable: () => Promise<boolean>,
  wantUp: boolean,
  { tries = 10, intervalMs = 3000, sleep = (ms: number) => new Promise<void>((done) => setTimeout(done, ms)) } = {},
): Promise<boolean> {
  for (let attempt = 0; attempt < tries; attempt += 1) {
    if (attempt > 0) await sleep(intervalMs);
    let up = false;
    try {
      up = await reachable();
    } catch {
      up = false;
    }
    if (up === wantUp) return true;
  }
  return false;
}
