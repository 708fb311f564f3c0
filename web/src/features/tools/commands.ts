// The runner's set-up and utility subcommands as actions for the screens that offer them
// (environments, test data, device set-up): each runs the tool to its end and reads its
// marker line. A tool that cannot start, or an answer without its marker, gives the
// interface's own error text; nothing is retried.
import {
  CHECK_MOBILE_PORTS_ARGS,
  FREE_MOBILE_PORTS_ARGS,
  SETUP_ERRORS,
  SETUP_MARKERS,
  appDetailsArgs,
  appiumPorts,
  appiumWdaProjectArgs,
  dumpWebDataArgs,
  emulatorArgs,
  markerAnswer,
  mobileSetupProgress,
  setupMobileArgs,
  setupWebArgs,
  testConnectionArgs,
  testDbQueryArgs,
  type DbConnection,
  type MobileSetupAction,
} from '../../formats/runner';
import { readVectorResult, vectorSearchArgs, type VectorSearchOptions } from '../../formats/recorder';
import { dependenciesFolderOf, runnerContext, type RunnerHost } from '../runner';

export type ToolResult<T> = { ok: true; value: T } | { ok: false; error: string };

const failed = <T>(error: string): ToolResult<T> => ({ ok: false, error });

/** Runs the runner to its end in the tools' folder; null when it could not be started. */
async function runRunner(host: RunnerHost, args: string[]) {
  const folder = dependenciesFolderOf(await host.appDataFolder());
  try {
    return await host.execute('cli', args, folder);
  } catch {
    return null;
  }
}

/** Runs a subcommand and reads the value after `marker`; `error` when it is missing. */
async function answerOf(host: RunnerHost, args: string[], marker: string, error: string): Promise<ToolResult<unknown>> {
  const output = await runRunner(host, args);
  if (!output) return failed(error);
  const answer = markerAnswer(`${output.stdout}\n${output.stderr}`, marker);
  return answer.found ? { ok: true, value: answer.value } : failed(error);
}

/** Whether the web test libraries are in place ("[[RMQ-Web-Check]]"). */
export async function checkWebLibraries(host: RunnerHost, projectFolder: string): Promise<ToolResult<unknown>> {
  const context = await runnerContext(host, projectFolder);
  return answerOf(host, setupWebArgs(context), SETUP_MARKERS.webCheck, SETUP_ERRORS.webLibraries);
}

/** The mobile dependencies and their state ("[[RMQ-Mobile-Dependencies]]"). */
export async function checkMobileDependencies(
  host: RunnerHost,
  projectFolder: string,
  os = 'all',
): Promise<ToolResult<unknown>> {
  const context = await runnerContext(host, projectFolder);
  return answerOf(
    host,
    setupMobileArgs(context, 'check', os, 'all'),
    SETUP_MARKERS.mobileDependencies,
    SETUP_ERRORS.mobileDependencies,
  );
}

/**
 * Sets up or cleans mobile dependencies, reporting each "[[RMQ-Mobile-Setup]]" progress line
 * (runner-format text) as it arrives.
 */
export async function changeMobileDependencies(
  host: RunnerHost,
  request: {
    projectFolder: string;
    action: Exclude<MobileSetupAction, 'check'>;
    os: string;
    dependencies: string[] | 'all';
  },
  progress: (line: string) => void = () => undefined,
): Promise<ToolResult<null>> {
  const context = await runnerContext(host, request.projectFolder);
  const args = setupMobileArgs(context, request.action, request.os, request.dependencies);
  return new Promise((resolve) => {
    host
      .spawn('cli', args, dependenciesFolderOf(context.appDataFolder), {
        line: (text) => {
          const step = mobileSetupProgress(text);
          if (step !== null) progress(step);
        },
        close: (code) => resolve(code === 0 ? { ok: true, value: null } : failed(SETUP_ERRORS.setup)),
        error: () => resolve(failed(SETUP_ERRORS.setup)),
      })
      .catch(() => resolve(failed(SETUP_ERRORS.setup)));
  });
}

/** An app file's details ("[[RMQ-Mobile-App-Details]]"). */
export async function mobileAppDetails(
  host: RunnerHost,
  projectFolder: string,
  filePath: string,
  os: string,
): Promise<ToolResult<unknown>> {
  const context = await runnerContext(host, projectFolder);
  return answerOf(host, appDetailsArgs(context, filePath, os), SETUP_MARKERS.mobileAppDetails, SETUP_ERRORS.appDetails);
}

/** Runs a subcommand that answers by its exit code only. */
async function plainRun(host: RunnerHost, args: string[], what: string): Promise<ToolResult<string>> {
  const output = await runRunner(host, args);
  if (!output) return failed(`${what}: the runner could not be started.`);
  if (output.code === 0) return { ok: true, value: output.stdout };
  return failed(`${what}: ${output.stderr.trim() || `the runner ended with exit code ${output.code ?? 'none'}`}`);
}

export async function emulator(
  host: RunnerHost,
  request: { projectFolder: string; action: 'start-emulator' | 'delete-emulator'; os: string; name: string },
): Promise<ToolResult<string>> {
  const context = await runnerContext(host, request.projectFolder);
  const what = request.action === 'start-emulator' ? 'The emulator did not start' : 'The emulator was not deleted';
  return plainRun(host, emulatorArgs(context, request.action, request.os, request.name), what);
}

export async function openAppiumWdaProject(host: RunnerHost, projectFolder: string): Promise<ToolResult<string>> {
  const context = await runnerContext(host, projectFolder);
  return plainRun(host, appiumWdaProjectArgs(context), 'The WebDriverAgent project did not open');
}

/** The Appium ports 4723-4732, free and busy ("[[APPIUM_FREE_PORTS]]"). */
export async function checkMobilePorts(host: RunnerHost): Promise<ToolResult<{ free: number[]; busy: number[] }>> {
  const answer = await answerOf(host, [...CHECK_MOBILE_PORTS_ARGS], SETUP_MARKERS.appiumFreePorts, SETUP_ERRORS.ports);
  return answer.ok ? { ok: true, value: appiumPorts(answer.value) } : answer;
}

/** Frees the Appium ports, then reads them again. */
export async function freeMobilePorts(host: RunnerHost): Promise<ToolResult<{ free: number[]; busy: number[] }>> {
  const freed = await plainRun(host, [...FREE_MOBILE_PORTS_ARGS], SETUP_ERRORS.ports);
  return freed.ok ? checkMobilePorts(host) : freed;
}

/** Dumps a web page's data ("[WEB-DUMP-DATA-RESULT]"). */
export async function dumpWebData(host: RunnerHost, projectFolder: string, url: string): Promise<ToolResult<unknown>> {
  const context = await runnerContext(host, projectFolder);
  return answerOf(host, dumpWebDataArgs(context, url), SETUP_MARKERS.webDump, `No page data was read from ${url}.`);
}

/** Tests a database connection; the runner's own message on failure. */
export async function testDbConnection(
  host: RunnerHost,
  request: { projectFolder: string; connection: DbConnection; dbFile: string },
): Promise<ToolResult<string>> {
  let args: string[];
  try {
    const appDataFolder = await host.appDataFolder();
    args = testConnectionArgs(request.connection, {
      projectFolder: request.projectFolder,
      appDataFolder,
      dbFile: request.dbFile,
    });
  } catch (error) {
    return failed(error instanceof Error ? error.message : String(error));
  }
  return plainRun(host, args, 'The connection failed');
}

/** Runs a query with its "@name" parameters filled in. */
export async function testDbQuery(
  host: RunnerHost,
  request: {
    projectFolder: string;
    query: string;
    values: Record<string, string>;
    dbConfigFile: string;
    queryFile: string;
  },
): Promise<ToolResult<string>> {
  const appDataFolder = await host.appDataFolder();
  return plainRun(host, testDbQueryArgs({ ...request, appDataFolder }), 'The query failed');
}

/** Indexes or searches the project's functions or tests with the vector search tool ("[[RESULT]]"). */
export async function vectorSearch(
  host: RunnerHost,
  options: Omit<VectorSearchOptions, 'accessToken' | 'requestId'>,
  accessToken: string,
  requestId: string,
): Promise<ToolResult<unknown>> {
  const folder = dependenciesFolderOf(await host.appDataFolder());
  let output;
  try {
    output = await host.execute('rmq-vector-db', vectorSearchArgs({ ...options, accessToken, requestId }), folder);
  } catch (error) {
    return failed(`The search tool could not be started: ${error instanceof Error ? error.message : String(error)}`);
  }
  const result = readVectorResult(output.stdout);
  return result.ok ? { ok: true, value: result.data } : failed(result.error);
}
