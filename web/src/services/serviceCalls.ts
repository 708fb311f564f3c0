// The product web service's requests beyond sign-in and projects: the organisation, the
// user's connections to other tools, images, feedback, AI logs and the issue-tracker AI helpers.
import type { ServiceResult, WebService } from './webService';

type Requester = Pick<WebService, 'request'>;

export interface Connection {
  id: string;
  name: string;
  token: string;
}

export interface ConnectionDetails {
  token: string;
  api_endpoint: string;
}

export class ServiceCallError extends Error {}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;

function answered<T>(result: ServiceResult<T>): result is { status: number; data: T } {
  return 'status' in result;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';
}

/** A list answer, plain or under one key (`integrations`, `connections`...). */
function listOf(data: unknown, key: string): unknown[] {
  if (Array.isArray(data)) return data;
  if (isObject(data) && Array.isArray(data[key])) return data[key] as unknown[];
  if (isObject(data) && Array.isArray(data.data)) return data.data as unknown[];
  return [];
}

function failure(result: ServiceResult, what: string): ServiceCallError {
  if (!answered(result)) {
    return new ServiceCallError(
      result.exception === 'connection_error' ? 'Could not reach the Kestrafin service.' : 'Please sign in again.',
    );
  }
  const message = isObject(result.data) ? text(result.data.message) : '';
  return new ServiceCallError(message || `${what} failed (status ${result.status}).`);
}

export function serviceCalls(service: Requester) {
  return {
    /** The organisation record, or null when the service gave none. */
    async organizationInfo(): Promise<Record<string, unknown> | null> {
      const result = await service.request('GET', '/oauth/organization_info');
      return answered(result) && result.status < 400 && isObject(result.data) ? result.data : null;
    },

    async integrations(): Promise<Record<string, unknown>[]> {
      const result = await service.request('POST', '/oauth/integrations', { body: {} });
      if (!answered(result) || result.status >= 400) throw failure(result, 'Reading the integrations');
      return listOf(result.data, 'integrations').filter(isObject);
    },

    /** The user's connections of the integration named `name` (e.g. "Figma", "Jira"). */
    async connections(name: string): Promise<Connection[]> {
      const integration = (await this.integrations()).find(
        (entry) => text(entry.name).toLowerCase() === name.toLowerCase(),
      );
      if (!integration) return [];
      const result = await service.request('POST', `/oauth/connections/${encodeURIComponent(text(integration.id))}`, {
        body: {},
      });
      if (!answered(result) || result.status >= 400) throw failure(result, 'Reading the connections');
      return listOf(result.data, 'connections')
        .filter(isObject)
        .map((entry) => ({
          id: text(entry.id),
          name: text(entry.name),
          token: isObject(entry.details) ? text(entry.details.token) : '',
        }));
    },

    /** The connection's token and address; empty texts when the service gave none. */
    async connection(id: string): Promise<ConnectionDetails> {
      const result = await service.request('GET', `/oauth/connection/${encodeURIComponent(id)}`);
      if (!answered(result) || result.status >= 400 || !isObject(result.data)) return { token: '', api_endpoint: '' };
      return { token: text(result.data.token), api_endpoint: text(result.data.api_endpoint) };
    },

    async imageToBase64(imageUrl: string): Promise<string> {
      const result = await service.request('POST', '/oauth/image_to_base64', { body: { image_url: imageUrl } });
      if (!answered(result) || result.status >= 400 || !isObject(result.data))
        throw failure(result, 'Reading the image');
      const image = text(result.data.base64_image);
      if (!image) throw new ServiceCallError('The service returned no image.');
      return image;
    },

    async sendFeedback(feedback: string): Promise<void> {
      const result = await service.request('POST', '/feedback', { body: { feedback } });
      if (!answered(result) || result.status >= 400) throw failure(result, 'Sending the feedback');
    },

    /** Records one stage of an AI generation; a failure is only logged. */
    async createAiLog(projectId: string, stage: string, credits: number): Promise<void> {
      const result = await service.request('POST', '/create_ai_log', {
        body: {
          project_id: projectId,
          ai_action: `qeloai_automate_test_${stage}`,
          user_action: 'qeloai',
          user_input_tokens: 0,
          credits,
          quantity: 0.5,
        },
      });
      if (!answered(result) || result.status >= 400) console.warn(`AI log for ${stage} not recorded`);
    },

    /** The organisation's issue-tracker connections for AI generation. */
    async jiraAiConfiguration(): Promise<Record<string, unknown>[]> {
      const result = await service.request('GET', 'jira_ai_generation/fetch_configuration');
      if (!answered(result) || result.status >= 400) throw failure(result, 'Reading the issue tracker connections');
      return listOf(result.data, 'configurations').filter(isObject);
    },

    async jiraAiIssue(request: Record<string, unknown>): Promise<unknown> {
      const result = await service.request('POST', 'jira_ai_generation/fetch_issue', { body: request });
      if (!answered(result) || result.status >= 400) throw failure(result, 'Reading the issue');
      return result.data;
    },

    async jiraAiAttachments(request: Record<string, unknown>): Promise<unknown> {
      const result = await service.request('POST', 'jira_ai_generation/fetch_bulk_attachments', { body: request });
      if (!answered(result) || result.status >= 400) throw failure(result, 'Reading the attachments');
      return result.data;
    },
  };
}

export type ServiceCalls = ReturnType<typeof serviceCalls>;
