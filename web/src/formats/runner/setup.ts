// The runner's set-up and utility subcommands (web libraries, mobile dependencies, apps,
// emulators, Appium ports, web data dumps, database checks): their words and the marker lines
// that carry their answers.
import { commonArgs, type RunnerContext } from './args';
import type { DatabaseConnection } from '../data/testData';
import { readJsonAfter } from './jsonValue';

export const setupWebArgs = (context: RunnerContext): string[] => [
  ...commonArgs(context),
  'setup-web',
  '--action',
  'check',
];

export type MobileSetupAction = 'check' | 'setup' | 'clean';

/** `os`: an operating system, "all" or "none"; `dependencies`: a list, or "all". */
export function setupMobileArgs(
  context: RunnerContext,
  action: MobileSetupAction,
  os: string,
  dependencies: readonly string[] | 'all',
): string[] {
  const list = dependencies === 'all' ? 'all' : dependencies.join(',');
  return [...commonArgs(context), 'setup-mobile', '--action', action, '--os', os, '--dependencies', list];
}

export const appDetailsArgs = (context: RunnerContext, filePath: string, os: string): string[] => [
  ...commonArgs(context),
  'get-app-details',
  '--file-path',
  filePath,
  '--os',
  os,
];

export const emulatorArgs = (
  context: RunnerContext,
  action: 'start-emulator' | 'delete-emulator',
  os: string,
  name: string,
): string[] => [...commonArgs(context), action, '--os', os, '--name', name];

export const appiumWdaProjectArgs = (context: RunnerContext): string[] => [
  ...commonArgs(context),
  'open-appium-wda-project',
];

export const CHECK_MOBILE_PORTS_ARGS = ['check-mobile-ports'] as const;
export const FREE_MOBILE_PORTS_ARGS = ['freeup-mobile-ports'] as const;

/** A database connection as the runner tests it: the password unsealed, the service name for Oracle. */
export type DbConnection = Pick<
  DatabaseConnection,
  'connectionType' | 'host' | 'port' | 'username' | 'password' | 'database'
> & { serviceName?: string };

export class SetupArgsError extends Error {}

/** The database connection test. The connection file `dbFile` is the project's ".db.zelt". */
export function testConnectionArgs(
  connection: DbConnection,
  where: { projectFolder: string; appDataFolder: string; dbFile: string },
): string[] {
  const args = ['test-connection', '--connection-type', connection.connectionType, '--host', connection.host];
  args.push('--port', connection.port, '--username', connection.username, '--password', connection.password);
  args.push('--database', connection.database);
  if (connection.connectionType.toLowerCase() === 'oracle') {
    if (!connection.serviceName) throw new SetupArgsError('An Oracle connection needs its service name.');
    args.push('--service-name', connection.serviceName);
  }
  args.push('--proj-path', where.projectFolder, '--target', where.appDataFolder, '--db-file', where.dbFile);
  return args;
}

/**
 * A query with each parameter reference ("@name") replaced by the parameter's value. A
 * reference is the whole name after an at sign that does not follow a letter or digit, so "@id"
 * does not touch "@idx" nor an address such as "a@b.test"; references
 * to unknown parameters stay as written.
 */
export function fillQueryParameters(query: string, values: Readonly<Record<string, string>>): string {
  return query.replace(/(?<![\p{L}\p{N}_@])@([\p{L}_][\p{L}\p{N}_]*)/gu, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(values, name) ? values[name] : whole,
  );
}

export function testDbQueryArgs(options: {
  query: string;
  values: Readonly<Record<string, string>>;
  dbConfigFile: string;
  projectFolder: string;
  appDataFolder: string;
  queryFile: string;
}): string[] {
  return [
    'test-db-query',
    '--query',
    fillQueryParameters(options.query, options.values),
    '--db-config-file-path',
    options.dbConfigFile,
    '--proj-path',
    options.projectFolder,
    '--target',
    options.appDataFolder,
    '--query-file',
    options.queryFile,
  ];
}

export const SETUP_MARKERS = {
  webCheck: '[[RMQ-Web-Check]]',
  mobileDependencies: '[[RMQ-Mobile-Dependencies]]',
  mobileAppDetails: '[[RMQ-Mobile-App-Details]]',
  mobileSetup: '[[RMQ-Mobile-Setup]]',
  appiumFreePorts: '[[APPIUM_FREE_PORTS]]',
  webDump: '[WEB-DUMP-DATA-RESULT]',
} as const;

/** The interface's own texts when a tool cannot start or its answer is missing. */
export const SETUP_ERRORS = {
  ports: 'Error checking mobile ports',
  webLibraries: 'Error checking web libraries',
  mobileDependencies: 'Error getting mobile dependency details',
  appDetails: 'Error getting mobile app details',
  setup: 'An error occurred during setup.',
} as const;

/** The value after the first line's `marker` in `output`: JSON when it reads as JSON, else the text. */
export function markerAnswer(output: string, marker: string): { found: true; value: unknown } | { found: false } {
  for (const line of output.split(/\r?\n/)) {
    const at = line.indexOf(marker);
    if (at < 0) continue;
    const json = readJsonAfter(line, at + marker.length);
    return { found: true, value: json ? json.value : line.slice(at + marker.length).trim() };
  }
  return { found: false };
}

/** The Appium ports the interface uses. */
export const APPIUM_PORTS = Array.from({ length: 10 }, (_, index) => 4723 + index);

/** Free and busy Appium ports from "[[APPIUM_FREE_PORTS]]": the ports of the range it does not list are busy. */
export function appiumPorts(value: unknown): { free: number[]; busy: number[] } {
  const listed = Array.isArray(value)
    ? value.map(Number)
    : String(value ?? '')
        .split(/[\s,]+/)
        .filter((word) => word !== '')
        .map(Number);
  const free = APPIUM_PORTS.filter((port) => listed.includes(port));
  return { free, busy: APPIUM_PORTS.filter((port) => !free.includes(port)) };
}

/** A "[[RMQ-Mobile-Setup]]" progress line: the runner-format text after the marker, or null. */
export function mobileSetupProgress(line: string): string | null {
  const at = line.indexOf(SETUP_MARKERS.mobileSetup);
  return at < 0 ? null : line.slice(at + SETUP_MARKERS.mobileSetup.length).trim();
}
