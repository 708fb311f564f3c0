// The secrets and device-cloud wrappers against the real back end, with a fake BrowserStack and
// pCloudy on 127.0.0.1 (the back end's configuration points both there).
import { createServer, type IncomingMessage, type Server } from 'node:http';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { setTransport } from '../shell/transport';
import { HeadlessTransport, headlessAvailable } from '../test/headless';
import { deleteCloudApp, listCloudApps, listCloudDevices, uploadCloudApp } from './deviceCloud';
import { BackendError } from './errors';
import { openSecret, sealSecret } from './secrets';

interface Seen {
  method: string;
  url: string;
  authorization: string;
  body: string;
}

describe.skipIf(!headlessAvailable())('secrets and device clouds against kestrafin-headless', () => {
  let driver: HeadlessTransport;
  let server: Server;
  let folder = '';
  const seen: Seen[] = [];

  const body = (request: IncomingMessage) =>
    new Promise<string>((resolve) => {
      let text = '';
      request.on('data', (chunk) => (text += chunk));
      request.on('end', () => resolve(text));
    });

  beforeAll(async () => {
    folder = mkdtempSync(join(tmpdir(), 'kestrafin-cloud-'));
    server = createServer(async (request, response) => {
      seen.push({
        method: request.method ?? '',
        url: request.url ?? '',
        authorization: request.headers.authorization ?? '',
        body: await body(request),
      });
      const reply = (status: number, text: string) => response.writeHead(status).end(text);
      if (request.url === '/app-automate/recent_apps')
        return reply(200, '[{"app_name":"Shop","app_version":"1","app_id":"a1"}]');
      if (request.url === '/app-automate/devices.json') return reply(401, '');
      if (request.url?.startsWith('/app-automate/app/delete/')) return reply(200, '{"success":true}');
      if (request.url === '/app-automate/upload') return reply(200, '{"app_url":"bs://new"}');
      if (request.url === '/api/devices') return reply(200, '{"result":{"error":"token expired"}}');
      reply(404, '');
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    const base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    const config = join(folder, 'config.json');
    writeFileSync(config, JSON.stringify({ browserstack_api_url: base, pcloudy_india_url: base }));
    driver = new HeadlessTransport(undefined, {
      KESTRAFIN_CONFIG: config,
      no_proxy: '127.0.0.1',
      NO_PROXY: '127.0.0.1',
    });
  });
  afterAll(async () => {
    await driver.close();
    server.close();
    rmSync(folder, { recursive: true, force: true });
  });
  beforeEach(() => {
    setTransport(driver);
    seen.length = 0;
  });

  it('seals a secret into base64 that only the back end opens', async () => {
    const sealed = await sealSecret('hunter2');
    expect(sealed).toMatch(/^[A-Za-z0-9+/]+=*$/);
    expect(sealed).not.toContain('hunter2');
    expect(await openSecret(sealed)).toBe('hunter2');
  });

  it('lists, uploads and deletes BrowserStack apps with the sealed credentials opened by the back end', async () => {
    const config = { userName: await sealSecret('ann'), accessKey: await sealSecret('key') };
    const apps = await listCloudApps('BrowserStack', config);
    expect(apps.map((app) => [app.id, app.name, app.version])).toEqual([['a1', 'Shop', '1']]);
    expect(seen[0].authorization).toBe(`Basic ${Buffer.from('ann:key').toString('base64')}`);

    const file = join(folder, 'Shop.apk');
    writeFileSync(file, 'apk bytes');
    await uploadCloudApp('BrowserStack', config, {
      filePath: file,
      mobileOs: 'android',
      appName: 'Shop',
      appVersion: '',
    });
    expect(seen[1].body).toContain('Shop__android');

    await deleteCloudApp('BrowserStack', config, apps[0]);
    expect(seen[2]).toMatchObject({ method: 'DELETE', url: '/app-automate/app/delete/a1' });
  });

  it.each([
    ['a refused status', () => listCloudDevices('BrowserStack', {}, 'android'), 'Failed with status: 401 Unauthorized'],
    [
      'a problem inside a passing answer',
      () => listCloudDevices('PCloudy', { authToken: 't' }, 'android'),
      'token expired',
    ],
    [
      'a missing app file',
      () =>
        uploadCloudApp('PCloudy', {}, { filePath: '/no/such.apk', mobileOs: 'android', appName: 'S', appVersion: '1' }),
      'File /no/such.apk not found!',
    ],
  ])('reports %s as a BackendError with its text', async (_case, run, message) => {
    const failure = await run().catch((error) => error);
    expect(failure).toBeInstanceOf(BackendError);
    expect(failure.message).toBe(message);
  });
});
