// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { createServer, type Server } from 'node:http';
import { ProductAnalytics, loadSegmentClient, type AnalyticsClient } from './analytics';
import { analyticsSettings } from '../formats/analytics';

const user = { id: 42, email: 'ann@example.test', name: 'Ann' };
const source = { ideVersion: '1.4.35', os: 'linux', osVersion: '6.1' };

function recordingClient() {
  const calls: unknown[][] = [];
  const client: AnalyticsClient = {
    identify: (...args) => calls.push(['identify', ...args]),
    track: (...args) => calls.push(['track', ...args]),
    page: (...args) => calls.push(['page', ...args]),
  };
  return { client, calls };
}

const settings = { writeKey: 'wk', apiHost: '127.0.0.1:1/v1', protocol: 'http' as const };
const settle = () => new Promise((resolve) => setTimeout(resolve, 10));

describe('product analytics', () => {
  it('identifies once, then sends events and page views with the exact properties', async () => {
    const { client, calls } = recordingClient();
    const analytics = new ProductAnalytics(async () => client);
    analytics.configure(settings);
    analytics.setSource(source);
    analytics.setUser(user);
    analytics.track('run_test_clicked', { runType: 'local' });
    await settle();
    analytics.page('Login');
    await settle();
    expect(calls).toEqual([
      ['identify', '42', { email: 'ann@example.test' }],
      [
        'track',
        'run_test_clicked',
        {
          runType: 'local',
          userId: '42',
          email: 'ann@example.test',
          source: 'ide',
          ide_version: '1.4.35',
          os: 'linux',
          os_version: '6.1',
        },
      ],
      ['page', 'Login', { userId: '42', email: 'ann@example.test' }],
    ]);
  });

  it('loads nothing and sends nothing while off, without a user, or after being turned off', async () => {
    let loads = 0;
    const { client, calls } = recordingClient();
    const analytics = new ProductAnalytics(async () => {
      loads += 1;
      return client;
    });
    analytics.setUser(user);
    analytics.track('run_test_clicked');
    analytics.configure(null);
    analytics.track('run_test_clicked');
    await settle();
    expect(loads).toBe(0);

    analytics.configure(settings);
    analytics.setUser({ id: 42 });
    analytics.track('added_api');
    await settle();
    expect(calls).toEqual([]);

    analytics.setUser(user);
    analytics.track('added_api');
    analytics.configure(null);
    analytics.track('added_api');
    await settle();
    expect(calls).toEqual([]);
    expect(loads).toBe(1);
  });
});

// The real client library against a collector on 127.0.0.1.
let server: Server | null = null;
afterEach(() => new Promise<void>((done) => (server ? server.close(() => done()) : done())));

describe('the analytics client library', () => {
  it('posts to the configured collector only', async () => {
    const received: { path: string; body: Record<string, unknown> }[] = [];
    server = createServer((request, response) => {
      let body = '';
      request.on('data', (chunk) => (body += chunk));
      request.on('end', () => {
        received.push({ path: request.url ?? '', body: body ? JSON.parse(body) : {} });
        response.writeHead(200, { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'application/json' });
        response.end('{"success":true}');
      });
    });
    await new Promise<void>((ready) => server!.listen(0, '127.0.0.1', ready));
    const port = (server.address() as { port: number }).port;
    const analytics = new ProductAnalytics(loadSegmentClient);
    analytics.configure(analyticsSettings('wk-test', `http://127.0.0.1:${port}/v1`, false));
    analytics.setSource(source);
    analytics.setUser(user);
    analytics.track('generate_automation_clicked', { kind: 'steps' });
    for (let tries = 0; tries < 100 && !received.some((r) => r.body.event); tries += 1) await settle();
    const track = received.find((r) => r.body.event === 'generate_automation_clicked');
    expect(track?.path).toBe('/v1/t');
    expect(track?.body.userId).toBe('42');
    expect(track?.body.properties).toEqual({
      kind: 'steps',
      userId: '42',
      email: 'ann@example.test',
      source: 'ide',
      ide_version: '1.4.35',
      os: 'linux',
      os_version: '6.1',
    });
    expect(received.every((r) => r.path.startsWith('/v1/'))).toBe(true);
  });
});
