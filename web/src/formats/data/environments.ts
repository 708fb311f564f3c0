// The environment side of a project: the environment file, URL constants, constants and
// secrets, mobile apps and the device-cloud settings.
import {
  DataFileError,
  isObject,
  list,
  pairsOf,
  readObject,
  text,
  textMap,
  writeObject,
  type JsonObject,
} from './json';
import { requireSealed } from './sealed';

export interface NamedValue {
  name: string;
  value: string;
}

/** One environment: where the app under test lives and the variables a run gets. */
export interface Environment {
  name: string;
  baseUrl: string;
  variables: NamedValue[];
  [other: string]: unknown;
}

export interface EnvironmentFile {
  environments: Environment[];
  [other: string]: unknown;
}

export const ENVIRONMENT_FILE = 'environment/environment.env.zelt';
export const MOBILE_APPS_FILE = 'environment/mobile-apps.apps.zelt';
export const DEVICE_CLOUD_FILE = 'environment/device-cloud.dc.config.zelt';
export const URL_CONSTANTS_FILE = 'global-data/urls.const.zelt';
export const CONSTANTS_FOLDER = 'global-data/constants';
export const SECRETS_FOLDER = 'global-data/secrets';

export function readEnvironments(source: string): EnvironmentFile {
  const file = readObject(source, 'The environment file');
  const environments = list(file.environments)
    .filter(isObject)
    .map((entry) => ({
      ...entry,
      name: text(entry.name),
      baseUrl: text(entry.baseUrl),
      variables: pairsOf(entry.variables),
    }));
  return { ...file, environments };
}

/** Refuses two environments of one name (a run names its environment). */
export function writeEnvironments(file: EnvironmentFile): string {
  const seen = new Set<string>();
  for (const environment of file.environments) {
    const name = environment.name.trim();
    if (name === '') throw new DataFileError('Every environment needs a name');
    if (seen.has(name)) throw new DataFileError(`Two environments are named "${name}"`);
    seen.add(name);
  }
  return writeObject(file as JsonObject);
}

/**
 * A value for every environment: `value` is the default, `values` holds what differs by
 * environment name. Constants, URL constants and secrets share this row.
 */
export interface ValueRow {
  name: string;
  value: string;
  values: Record<string, string>;
  [other: string]: unknown;
}

export interface ConstantsFile {
  constants: ValueRow[];
  [other: string]: unknown;
}

export interface SecretsFile {
  secrets: ValueRow[];
  [other: string]: unknown;
}

function rowsOf(value: unknown): ValueRow[] {
  return list(value)
    .filter(isObject)
    .map((entry) => ({ ...entry, name: text(entry.name), value: text(entry.value), values: textMap(entry.values) }));
}

function checkNames(rows: ValueRow[], what: string) {
  const seen = new Set<string>();
  for (const row of rows) {
    if (row.name.trim() === '') throw new DataFileError(`Every ${what} needs a name`);
    if (seen.has(row.name)) throw new DataFileError(`Two ${what}s are named "${row.name}"`);
    seen.add(row.name);
  }
}

/** Drops per-environment entries that are empty, so the file lists only real differences. */
function compact(rows: ValueRow[]): ValueRow[] {
  return rows.map((row) => ({
    ...row,
    values: Object.fromEntries(Object.entries(row.values).filter(([, value]) => value !== '')),
  }));
}

export function readConstants(source: string): ConstantsFile {
  const file = readObject(source, 'The constants file');
  return { ...file, constants: rowsOf(file.constants) };
}

export function writeConstants(file: ConstantsFile): string {
  checkNames(file.constants, 'constant');
  return writeObject({ ...file, constants: compact(file.constants) });
}

/** Secrets as stored: every value sealed. What is not sealed (a hand edit) is listed by `unsealedCells`. */
export function readSecrets(source: string): SecretsFile {
  const file = readObject(source, 'The secrets file');
  return { ...file, secrets: rowsOf(file.secrets) };
}

/** Refuses to write any value that is not sealed. */
export function writeSecrets(file: SecretsFile): string {
  checkNames(file.secrets, 'secret');
  for (const row of file.secrets) {
    requireSealed(row.value, `The secret "${row.name}"`);
    for (const [environment, value] of Object.entries(row.values)) {
      requireSealed(value, `The secret "${row.name}" of ${environment}`);
    }
  }
  return writeObject({ ...file, secrets: compact(file.secrets) });
}

/** The cells (secret name and environment, '' for the default) whose stored value is not sealed. */
export function unsealedCells(file: SecretsFile, isSealed: (value: string) => boolean): [string, string][] {
  const cells: [string, string][] = [];
  for (const row of file.secrets) {
    if (!isSealed(row.value)) cells.push([row.name, '']);
    for (const [environment, value] of Object.entries(row.values)) {
      if (!isSealed(value)) cells.push([row.name, environment]);
    }
  }
  return cells;
}

/** A value row's value in one environment: its own, else the default. */
export function valueFor(row: ValueRow, environment: string): string {
  return row.values[environment] || row.value;
}

// Mobile apps: the builds a mobile test starts. The path of a build on this computer is the
// user's own and lives in the project preferences (`appPaths`, by app name), not here.
export type MobileOs = 'android' | 'ios';

export interface MobileApp {
  name: string;
  os: MobileOs;
  /** The package (Android) or bundle id (iOS). */
  appId: string;
  /** The activity to start (Android only). */
  activity: string;
  [other: string]: unknown;
}

export interface MobileAppsFile {
  apps: MobileApp[];
  [other: string]: unknown;
}

export function readMobileApps(source: string): MobileAppsFile {
  const file = readObject(source, 'The mobile apps file');
  const apps = list(file.apps)
    .filter(isObject)
    .map((entry) => ({
      ...entry,
      name: text(entry.name),
      os: (text(entry.os) === 'ios' ? 'ios' : 'android') as MobileOs,
      appId: text(entry.appId),
      activity: text(entry.activity),
    }));
  return { ...file, apps };
}

export function writeMobileApps(file: MobileAppsFile): string {
  const seen = new Set<string>();
  for (const app of file.apps) {
    if (app.name.trim() === '') throw new DataFileError('Every app needs a name');
    const key = `${app.name}\n${app.os}`;
    if (seen.has(key)) throw new DataFileError(`The app "${app.name}" for ${app.os} is listed twice`);
    seen.add(key);
  }
  return writeObject(file as JsonObject);
}

// Device-cloud settings: the object the device-cloud commands take as `config`, plus the
// provider. The user name, access key and token are stored sealed; the back end opens them.
export type CloudProvider = 'BrowserStack' | 'PCloudy';
export const CLOUD_PROVIDERS: { id: CloudProvider; label: string }[] = [
  { id: 'BrowserStack', label: 'BrowserStack' },
  { id: 'PCloudy', label: 'pCloudy' },
];
export const PCLOUDY_DATA_CENTERS = ['India', 'Ind-West', 'USA', 'Singapore', 'UAE', 'Private'];

export interface DeviceCloudSettings {
  provider: CloudProvider;
  /** Sealed. */
  userName: string;
  /** Sealed. */
  accessKey: string;
  dataCenter: string;
  privateUrl: string;
  /** Sealed; pCloudy only (a ready token instead of asking for one). */
  authToken: string;
  [other: string]: unknown;
}

export function readDeviceCloud(source: string): DeviceCloudSettings {
  const file = readObject(source, 'The device-cloud settings');
  return {
    ...file,
    provider: text(file.provider) === 'PCloudy' ? 'PCloudy' : 'BrowserStack',
    userName: text(file.userName),
    accessKey: text(file.accessKey),
    dataCenter: text(file.dataCenter) || 'India',
    privateUrl: text(file.privateUrl),
    authToken: text(file.authToken),
  };
}

export function writeDeviceCloud(settings: DeviceCloudSettings): string {
  requireSealed(settings.userName, 'The user name');
  requireSealed(settings.accessKey, 'The access key');
  requireSealed(settings.authToken, 'The token');
  return writeObject(settings as JsonObject);
}

/** The `config` argument of the device-cloud commands: the settings without the provider. */
export function deviceCloudConfig(settings: DeviceCloudSettings): JsonObject {
  const { provider: _provider, ...config } = settings;
  return config;
}
