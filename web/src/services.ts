// The interface's connections to the shell: preference files, the sign-in record and the
// product web service.
import { invoke } from './core';
import * as fs from './api/fs';
import * as path from './api/path';
import { interfaceConfig } from './config';
import {
  PREFERENCES_FOLDER,
  USER_PREFERENCE_FILE,
  parseProjectPreferences,
  parseUserPreferences,
  projectPreferenceFileName,
  serializeUserPreferences,
  type ProjectPreferences,
  type UserPreferences,
} from './lib/preferences';
import { makeFileReplacer } from './lib/fileReplace';
import { WebService, readPingAnswer, type SignInCheck, type TokenRecord } from './lib/webService';

async function preferencesFolder(): Promise<string> {
  return path.join(await path.appDataDir(), PREFERENCES_FOLDER);
}

// Preference files are replaced whole (see lib/fileReplace.ts): the back end reads them too.
const replaceFile = makeFileReplacer({
  write: (file, text) => fs.writeTextFile(file, text),
  rename: (from, to) => fs.renameFile(from, to),
  remove: (file) => fs.removeFile(file),
});

async function readIfPresent(file: string): Promise<string | null> {
  return (await fs.exists(file)) ? fs.readTextFile(file) : null;
}

/** Reads the user preferences, writing the defaults (and the folder) when the file is missing. */
export async function loadUserPreferences(): Promise<UserPreferences> {
  const folder = await preferencesFolder();
  const file = await path.join(folder, USER_PREFERENCE_FILE);
  const text = await readIfPresent(file);
  const preferences = parseUserPreferences(text);
  if (text === null) await saveUserPreferences(preferences);
  return preferences;
}

export async function saveUserPreferences(preferences: UserPreferences): Promise<void> {
  const folder = await preferencesFolder();
  await fs.createDir(folder, { recursive: true });
  await replaceFile(await path.join(folder, USER_PREFERENCE_FILE), serializeUserPreferences(preferences));
}

export async function loadProjectPreferences(projectPath: string): Promise<ProjectPreferences> {
  const file = await path.join(await preferencesFolder(), projectPreferenceFileName(projectPath));
  return parseProjectPreferences(await readIfPresent(file));
}

export async function saveProjectPreferences(projectPath: string, preferences: ProjectPreferences): Promise<void> {
  const folder = await preferencesFolder();
  await fs.createDir(folder, { recursive: true });
  await replaceFile(await path.join(folder, projectPreferenceFileName(projectPath)), JSON.stringify(preferences, null, 4));
}

async function readToken(): Promise<TokenRecord | null> {
  const record = await invoke('read_token', {});
  return typeof record === 'object' && record !== null && !Array.isArray(record) ? (record as TokenRecord) : null;
}

export const webService = new WebService({
  baseUrl: interfaceConfig.webAppUrl,
  clientId: interfaceConfig.webAppClientId,
  clientSecret: interfaceConfig.webAppClientSecret,
  async send(url, init) {
    const answer = await window.fetch(url, init);
    return { status: answer.status, text: await answer.text() };
  },
  readToken,
  async saveToken(record) {
    await invoke('save_token', { token: record as never });
  },
  async ping() {
    await invoke('ping', { allowRetry: false });
  },
});

/** The start-up sign-in check: the back end's counters first, then the service's own answer. */
export async function checkSignIn(): Promise<SignInCheck> {
  await invoke('reset_ping_values', {}).catch(() => undefined);
  const record = await readToken().catch(() => null);
  if (!record?.access_token) {
    await invoke('log_out', {}).catch(() => undefined);
    return { kind: 'signed-out' };
  }
  return readPingAnswer(await webService.request('POST', '/oauth/ping', { body: {} }));
}

export interface ServiceProject {
  name: string;
  project_uniq_id: string;
  automation_types?: Record<string, boolean>;
  setup_complete?: boolean;
  mode?: string;
}

export async function listServiceProjects(): Promise<ServiceProject[]> {
  const result = await webService.request<unknown>('POST', '/oauth/projects', { body: {} });
  if ('exception' in result) throw new Error(result.exception === 'connection_error' ? 'Could not reach the service.' : 'Please sign in.');
  if (result.status >= 400) throw new Error(`The project list could not be read (status ${result.status}).`);
  const data = result.data as { projects?: unknown } | unknown[] | null;
  const list = Array.isArray(data) ? data : Array.isArray((data as { projects?: unknown })?.projects) ? (data as { projects: unknown[] }).projects : [];
  return list as ServiceProject[];
}

async function projectRequest(
  path: string,
  project: Record<string, unknown>,
  fallback: string,
): Promise<void> {
  const result = await webService.request<{ message?: string }>('POST', path, { body: { project } });
  if ('exception' in result) throw new Error(fallback);
  if (result.status !== 200) throw new Error(result.data?.message || fallback);
}

export function createServiceProject(project: ServiceProject): Promise<void> {
  return projectRequest(
    '/oauth/project/create',
    { name: project.name, project_uniq_id: project.project_uniq_id, automation_types: project.automation_types ?? { web: true } },
    'Error creating project!',
  );
}

export function updateServiceProject(project: ServiceProject): Promise<void> {
  return projectRequest(
    '/oauth/project/update',
    {
      name: project.name,
      project_uniq_id: project.project_uniq_id,
      automation_types: project.automation_types ?? { web: true },
      setup_complete: project.setup_complete ?? false,
    },
    'Error updating project!',
  );
}

export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : JSON.stringify(error);
}
