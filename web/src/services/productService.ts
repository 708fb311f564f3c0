// The product web service as the interface uses it: the sign-in check and the projects.
import * as account from '../backend/account';
import { interfaceConfig } from './config';
import { WebService, readPingAnswer, type SignInCheck, type TokenRecord } from './webService';

export const webService = new WebService({
  baseUrl: interfaceConfig.webAppUrl,
  clientId: interfaceConfig.webAppClientId,
  clientSecret: interfaceConfig.webAppClientSecret,
  async send(url, init) {
    const answer = await window.fetch(url, init);
    return { status: answer.status, text: await answer.text() };
  },
  readToken: () => account.readToken<TokenRecord>(),
  async saveToken(record) {
    await account.saveToken(record);
  },
  ping: account.ping,
});

/** The start-up sign-in check: the back end's counters first, then the service's own answer. */
export async function checkSignIn(): Promise<SignInCheck> {
  await account.resetPingValues().catch(() => undefined);
  const record = await account.readToken<TokenRecord>().catch(() => null);
  if (!record?.access_token) {
    await account.logOut().catch(() => undefined);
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

/** The service did not answer at all (no connection, the service down). */
export class ServiceUnreachableError extends Error {
  constructor() {
    super('The Kestrafin service could not be reached.');
    this.name = 'ServiceUnreachableError';
  }
}

const SIGN_IN_ENDED = "Your sign-in has ended. Sign in again to see your organisation's projects.";

export async function listServiceProjects(): Promise<ServiceProject[]> {
  const result = await webService.request<unknown>('POST', '/oauth/projects', { body: {} });
  if ('exception' in result) {
    if (result.exception === 'connection_error') throw new ServiceUnreachableError();
    throw new Error(SIGN_IN_ENDED);
  }
  if (result.status === 401 || result.status === 403) throw new Error(SIGN_IN_ENDED);
  if (result.status >= 400)
    throw new Error("The service could not list your organisation's projects. Try again later.");
  const data = result.data as { projects?: unknown } | unknown[] | null;
  const list = Array.isArray(data)
    ? data
    : Array.isArray((data as { projects?: unknown })?.projects)
      ? (data as { projects: unknown[] }).projects
      : [];
  return list as ServiceProject[];
}

async function projectRequest(path: string, project: Record<string, unknown>, fallback: string): Promise<void> {
  const result = await webService.request<{ message?: string }>('POST', path, { body: { project } });
  if ('exception' in result) throw new Error(fallback);
  if (result.status !== 200) throw new Error(result.data?.message || fallback);
}

export function createServiceProject(project: ServiceProject): Promise<void> {
  return projectRequest(
    '/oauth/project/create',
    {
      name: project.name,
      project_uniq_id: project.project_uniq_id,
      automation_types: project.automation_types ?? { web: true },
    },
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
