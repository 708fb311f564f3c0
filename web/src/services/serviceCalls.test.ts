import { describe, expect, it } from 'vitest';
import { serviceCalls } from './serviceCalls';
import { WebService, type RawResponse } from './webService';

// The real request path with a scripted service: answers by "METHOD path".
function setup(answers: Record<string, RawResponse>) {
  const sent: { method: string; url: string; body?: unknown; auth?: string }[] = [];
  const service = new WebService({
    baseUrl: 'http://127.0.0.1:9/base',
    clientId: 'c',
    clientSecret: 's',
    async send(url, init) {
      sent.push({
        method: init.method,
        url,
        body: init.body === undefined ? undefined : JSON.parse(init.body),
        auth: init.headers.Authorization,
      });
      const path = new URL(url).pathname;
      return answers[`${init.method} ${path}`] ?? { status: 404, text: '{"message":"no such thing"}' };
    },
    readToken: async () => ({ access_token: 'tok' }),
    saveToken: async () => undefined,
    ping: async () => undefined,
  });
  return { calls: serviceCalls(service), sent };
}

const json = (status: number, value: unknown): RawResponse => ({ status, text: JSON.stringify(value) });

describe('web service calls', () => {
  it('finds the named integration, then its connections with their tokens', async () => {
    const { calls, sent } = setup({
      'POST /oauth/integrations': json(200, [
        { id: 3, name: 'Jira' },
        { id: 7, name: 'Figma' },
      ]),
      'POST /oauth/connections/7': json(200, [{ id: 11, name: 'Design team', details: { token: 'fig-1' } }]),
      'GET /oauth/connection/11': json(200, { token: 'fig-1', api_endpoint: 'https://figma.example.test' }),
    });
    expect(await calls.connections('figma')).toEqual([{ id: '11', name: 'Design team', token: 'fig-1' }]);
    expect(await calls.connection('11')).toEqual({ token: 'fig-1', api_endpoint: 'https://figma.example.test' });
    expect(await calls.connection('12')).toEqual({ token: '', api_endpoint: '' });
    expect(sent.map((request) => `${request.method} ${request.url} ${JSON.stringify(request.body)}`)).toEqual([
      'POST http://127.0.0.1:9/oauth/integrations {}',
      'POST http://127.0.0.1:9/oauth/connections/7 {}',
      'GET http://127.0.0.1:9/oauth/connection/11 undefined',
      'GET http://127.0.0.1:9/oauth/connection/12 undefined',
    ]);
    expect(sent.every((request) => request.auth === 'Bearer tok')).toBe(true);
  });

  it('sends the bodies the service expects', async () => {
    const { calls, sent } = setup({
      'POST /oauth/image_to_base64': json(200, { base64_image: 'iVBOR' }),
      'POST /feedback': json(200, {}),
      'POST /create_ai_log': json(200, {}),
      'GET /base/jira_ai_generation/fetch_configuration': json(200, [{ id: 1, site: 'acme' }]),
      'POST /base/jira_ai_generation/fetch_issue': json(200, { key: 'QA-1' }),
    });
    expect(await calls.imageToBase64('https://img.example.test/a.png')).toBe('iVBOR');
    await calls.sendFeedback('Great tool');
    await calls.createAiLog('p-1', 'steps', 2);
    expect(await calls.jiraAiConfiguration()).toEqual([{ id: 1, site: 'acme' }]);
    expect(await calls.jiraAiIssue({ issue_key: 'QA-1' })).toEqual({ key: 'QA-1' });
    expect(sent.map((request) => request.body)).toEqual([
      { image_url: 'https://img.example.test/a.png' },
      { feedback: 'Great tool' },
      {
        project_id: 'p-1',
        ai_action: 'qeloai_automate_test_steps',
        user_action: 'qeloai',
        user_input_tokens: 0,
        credits: 2,
        quantity: 0.5,
      },
      undefined,
      { issue_key: 'QA-1' },
    ]);
  });

  it('reports the service message, or a plain status, on failure', async () => {
    const { calls } = setup({ 'POST /feedback': json(422, { message: 'Feedback is empty' }) });
    await expect(calls.sendFeedback('')).rejects.toThrow('Feedback is empty');
    await expect(calls.integrations()).rejects.toThrow('no such thing');
    expect(await calls.organizationInfo()).toBeNull();
  });
});
