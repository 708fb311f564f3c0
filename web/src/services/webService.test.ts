import { describe, expect, it, vi } from 'vitest';
import { readPingAnswer, WebService, type RawResponse, type TokenRecord } from './webService';

// A fake service: tokens in `valid` are accepted; the refresh hands out the next token.
function setup(options: { refreshWorks?: boolean; record?: TokenRecord } = {}) {
  let stored: TokenRecord = options.record ?? { access_token: 'old', refresh_token: 'r1' };
  const valid = new Set<string>();
  let refreshes = 0;
  const requests: string[] = [];
  const bodies: (string | undefined)[] = [];
  const ping = vi.fn(async () => undefined);
  const send = vi.fn(
    async (url: string, init: { headers: Record<string, string>; body?: string }): Promise<RawResponse> => {
      await new Promise((resolve) => setTimeout(resolve, 5));
      requests.push(url);
      bodies.push(init.body);
      if (url.includes('/oauth/token')) {
        refreshes += 1;
        if (options.refreshWorks === false) return { status: 400, text: '{"error":"invalid_grant"}' };
        const token = `new${refreshes}`;
        valid.add(token);
        return { status: 200, text: JSON.stringify({ access_token: token, refresh_token: `r${refreshes + 1}` }) };
      }
      const bearer = (init.headers.Authorization ?? '').replace('Bearer ', '');
      return valid.has(bearer) ? { status: 200, text: '{"ok":true}' } : { status: 401, text: '{}' };
    },
  );
  const service = new WebService({
    baseUrl: 'http://127.0.0.1:9/',
    clientId: 'client',
    clientSecret: 'secret',
    send,
    readToken: async () => stored,
    saveToken: async (record) => {
      stored = record;
    },
    ping,
  });
  return { service, stored: () => stored, refreshes: () => refreshes, ping, requests, bodies, valid };
}

describe('web service requests', () => {
  it('sends nothing without a token and reports transport failures', async () => {
    const { service, requests } = setup({ record: {} });
    expect(await service.request('POST', '/oauth/projects')).toEqual({ exception: 'unauthorized' });
    expect(requests).toEqual([]);
    const broken = new WebService({
      baseUrl: 'http://127.0.0.1:9',
      clientId: '',
      clientSecret: '',
      send: () => Promise.reject(new TypeError('failed to fetch')),
      readToken: async () => ({ access_token: 't' }),
      saveToken: async () => undefined,
      ping: async () => undefined,
    });
    expect(await broken.request('POST', '/oauth/ping')).toEqual({ exception: 'connection_error' });
  });

  it('shares one refresh among concurrent 401s and repeats each request once', async () => {
    const { service, refreshes, stored, requests, bodies } = setup();
    const answers = await Promise.all([1, 2, 3].map(() => service.request('POST', '/oauth/projects')));
    expect(answers).toEqual([1, 2, 3].map(() => ({ status: 200, data: { ok: true } })));
    expect(refreshes()).toBe(1);
    expect(stored().access_token).toBe('new1');
    // The client secret goes in the body, never in the address.
    const at = requests.findIndex((url) => url.includes('/oauth/token'));
    expect(requests[at]).toBe('http://127.0.0.1:9/oauth/token');
    expect(bodies[at]).toBe('grant_type=refresh_token&refresh_token=r1&client_id=client&client_secret=secret');
  });

  it('a failed refresh clears the record and asks the back end, but never wipes a newer sign-in', async () => {
    const failed = setup({ refreshWorks: false });
    expect(await failed.service.request('GET', '/oauth/organization_info')).toEqual({ status: 401, data: {} });
    expect(failed.stored()).toEqual({});
    expect(failed.ping).toHaveBeenCalledTimes(1);

    // The user signs in again while the refresh for the stale token is under way.
    const raced = setup({ refreshWorks: false });
    const pending = raced.service.refresh('old');
    await raced.service['deps'].saveToken({ access_token: 'fresh', refresh_token: 'r9' });
    expect(await pending).toBe('fresh');
    expect(raced.stored().access_token).toBe('fresh');
    expect(raced.ping).not.toHaveBeenCalled();
  });

  it('reads the ping answer', () => {
    expect(readPingAnswer({ status: 200, data: { user: { id: 1 } } })).toEqual({ kind: 'signed-in', user: { id: 1 } });
    expect(readPingAnswer({ status: 200, data: {} })).toEqual({ kind: 'signed-out' });
    expect(readPingAnswer({ status: 401, data: { user: { id: 1 } } })).toEqual({ kind: 'signed-out' });
    expect(readPingAnswer({ exception: 'connection_error' })).toEqual({ kind: 'connection-error' });
  });
});
