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
import {
  VECTOR_ACTIONS,
  documentBatches,
  functionDocuments,
  readVectorHits,
  readVectorResult,
  testDocuments,
  vectorSearchArgs,
  type VectorDocument,
  type VectorHit,
  type VectorIndexName,
  type VectorSearchOptions,
} from '../../formats/recorder';
import { TOOLS } from '../../formats/runner';
import { PAGE_SUFFIXES } from '../../formats/steps';
import { dependenciesFolderOf, joinPath, runnerContext, type RunnerHost } from '../runner';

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
  if (result.ok) return { ok: true, value: result.data };
  // Without an answer line, the tool's own last words say more than "no answer".
  const said = output.stderr.trim().split(/\r?\n/).slice(-2).join(' ').trim();
  return failed(said && !output.stdout.includes('[[RESULT]]') ? `${result.error} ${said}` : result.error);
}

/** What the vector search needs beyond the helper programs: the project's folders and the sign-in. */
export interface VectorHost extends RunnerHost {
  /** A folder's entries; an empty list when it does not exist. */
  listFolder(path: string): Promise<{ name: string; isDirectory: boolean }[]>;
  /** The signed-in user's access token, or null when nobody is signed in. */
  accessToken(): Promise<string | null>;
  randomId(): string;
}

export const VECTOR_ERRORS = {
  signedOut: 'Sign in to search by meaning: the search tool works with your session.',
  missing: 'The vector search tool is not installed. Install the helper programs (Dependencies) and try again.',
} as const;

/** The session token when the tool can run, else the reason it cannot. */
async function vectorReady(host: VectorHost): Promise<ToolResult<string>> {
  const token = await host.accessToken().catch(() => null);
  if (!token) return failed(VECTOR_ERRORS.signedOut);
  const folder = dependenciesFolderOf(await host.appDataFolder());
  if (!(await host.exists(joinPath(folder, TOOLS['rmq-vector-db'].executable)))) return failed(VECTOR_ERRORS.missing);
  return { ok: true, value: token };
}

// Folders of images, attachments and self-healing data are never indexed.
const RESERVED = /^(snapshots|qv__autoheal|__images_.*|__attachments_.*)$/;

/** The files below `folder` (relative to the project) whose names end with one of `suffixes`. */
async function filesBelow(host: VectorHost, root: string, folder: string, suffixes: readonly string[]) {
  const found: string[] = [];
  const walk = async (relative: string): Promise<void> => {
    for (const entry of await host.listFolder(joinPath(root, relative))) {
      if (RESERVED.test(entry.name)) continue;
      const path = `${relative}/${entry.name}`;
      if (entry.isDirectory) await walk(path);
      else if (suffixes.some((suffix) => entry.name.toLowerCase().endsWith(suffix))) found.push(path);
    }
  };
  await walk(folder);
  return found.sort();
}

export interface VectorIndexProgress {
  /** Batches sent so far, of `batches`. */
  sent: number;
  batches: number;
  documents: number;
}

export interface VectorIndexOutcome {
  documents: number;
  /** Files that could not be read, with the reason; the rest was indexed. */
  skipped: string[];
}

/** The project's documents for one index; files that cannot be read are listed, not fatal. */
async function projectDocuments(host: VectorHost, root: string, index: VectorIndexName) {
  const [folder, suffixes, read] =
    index === 'function'
      ? (['page', PAGE_SUFFIXES, functionDocuments] as const)
      : (['test', ['.tc.zelt'], testDocuments] as const);
  const documents: VectorDocument[] = [];
  const skipped: string[] = [];
  for (const file of await filesBelow(host, root, folder, suffixes)) {
    const text = await host.readText(joinPath(root, file));
    if (text === null) {
      skipped.push(`${file}: it cannot be read`);
      continue;
    }
    try {
      documents.push(...read([{ file, text }]));
    } catch (error) {
      skipped.push(`${file}: ${error instanceof Error ? error.message : String(error)}`);
    }
  }
  return { documents, skipped };
}

/**
 * Indexes the project's functions or test cases afresh: the first batch resets the index, the
 * others add to it. Stops at the first batch the tool refuses, saying which.
 */
export async function vectorIndexProject(
  host: VectorHost,
  request: { projectFolder: string; index: VectorIndexName },
  progress: (state: VectorIndexProgress) => void = () => undefined,
): Promise<ToolResult<VectorIndexOutcome>> {
  const ready = await vectorReady(host);
  if (!ready.ok) return ready;
  const root = request.projectFolder.replace(/\/+$/, '');
  const { documents, skipped } = await projectDocuments(host, root, request.index);
  const batches = documentBatches(documents);
  if (batches.length === 0) batches.push([]);
  for (const [at, batch] of batches.entries()) {
    progress({ sent: at, batches: batches.length, documents: documents.length });
    const answer = await vectorSearch(
      host,
      {
        action: VECTOR_ACTIONS.index,
        index: request.index,
        projectPath: root,
        newData: batch,
        testType: batch[0]?.testType,
        reset: at === 0,
      },
      ready.value,
      host.randomId(),
    );
    if (!answer.ok) {
      const where = batches.length > 1 ? ` (batch ${at + 1} of ${batches.length})` : '';
      return failed(`Indexing failed${where}: ${answer.error}`);
    }
  }
  progress({ sent: batches.length, batches: batches.length, documents: documents.length });
  return { ok: true, value: { documents: documents.length, skipped } };
}

/** Searches one index of the project by meaning. */
export async function vectorQuery(
  host: VectorHost,
  request: { projectFolder: string; index: VectorIndexName; query: string; testType?: string },
): Promise<ToolResult<VectorHit[]>> {
  const ready = await vectorReady(host);
  if (!ready.ok) return ready;
  const answer = await vectorSearch(
    host,
    {
      action: VECTOR_ACTIONS.search,
      index: request.index,
      projectPath: request.projectFolder.replace(/\/+$/, ''),
      query: request.query,
      testType: request.testType,
    },
    ready.value,
    host.randomId(),
  );
  return answer.ok ? { ok: true, value: readVectorHits(answer.value) } : answer;
}
