import { describe, expect, it } from 'vitest';
import { devicesFor, readApps, readDevices } from './deviceCloud';

const browserStackApps = JSON.stringify([
  {
    app_name: 'Shop',
    app_version: '2.1',
    app_url: 'bs://abc',
    app_id: 'abc',
    uploaded_at: '2026-01-02',
    custom_id: 'Shop__android',
  },
]);
const pCloudyFiles = JSON.stringify({
  result: { token: 't', files: [{ file: 'Shop__v__2.1.apk', time: '2026-01-02', size: 10 }] },
});

describe('device-cloud answers', () => {
  it.each([
    [
      'BrowserStack apps',
      'BrowserStack',
      { data: browserStackApps },
      [{ id: 'abc', name: 'Shop', version: '2.1', uploadedAt: '2026-01-02' }],
    ],
    [
      'pCloudy files',
      'PCloudy',
      { data: pCloudyFiles },
      [{ id: 'Shop__v__2.1.apk', name: 'Shop', version: '2.1', uploadedAt: '2026-01-02' }],
    ],
    ['an empty body', 'PCloudy', { data: '' }, []],
    ['BrowserStack without apps', 'BrowserStack', { data: '{"message":"No results found"}' }, []],
  ] as const)('%s', (_case, provider, reply, expected) => {
    const list = readApps(provider, reply);
    expect('items' in list && list.items.map(({ handle: _h, ...app }) => app)).toEqual(expected);
  });

  it.each([
    [
      'the back end failure',
      'BrowserStack',
      { error: 'Failed with status: 401 Unauthorized' },
      'Failed with status: 401 Unauthorized',
    ],
    ['a pCloudy problem inside a 200', 'PCloudy', { data: '{"result":{"error":"invalid token"}}' }, 'invalid token'],
    ['a BrowserStack message', 'BrowserStack', { data: '{"message":"Invalid credentials"}' }, 'Invalid credentials'],
    [
      'an HTML page',
      'BrowserStack',
      { data: '<html>down</html>' },
      'The device cloud answered something that is not JSON: <html>down</html>',
    ],
  ] as const)('%s is an error', (_case, provider, reply, error) => {
    expect(readApps(provider, reply)).toEqual({ error });
    expect(readDevices(provider, reply)).toEqual({ error });
  });

  it('gives the delete command what it reads of each provider', () => {
    const [bs] = (readApps('BrowserStack', { data: browserStackApps }) as { items: { handle: object }[] }).items;
    expect(bs.handle).toMatchObject({ vendorData: { id: 'abc', app_url: 'bs://abc' } });
    const [pc] = (readApps('PCloudy', { data: pCloudyFiles }) as { items: { handle: object }[] }).items;
    expect(pc.handle).toEqual({ fileName: 'Shop__v__2.1.apk' });
  });

  it('reads devices of both providers and lists those of one system', () => {
    const bs = readDevices('BrowserStack', {
      data: JSON.stringify([
        { os: 'ios', os_version: '17', device: 'iPhone 15', realMobile: true },
        { os: 'android', os_version: '14.0', device: 'Pixel 8', realMobile: true },
      ]),
    });
    expect('items' in bs && devicesFor(bs.items, 'android')).toEqual([
      { name: 'Pixel 8', os: 'android', osVersion: '14.0', available: true },
    ]);
    const pc = readDevices('PCloudy', {
      data: JSON.stringify({
        result: {
          models: [{ manufacturer: 'Samsung', model: 'S23', version: '13', platform: 'Android', available: false }],
        },
      }),
    });
    expect(pc).toEqual({ items: [{ name: 'Samsung S23', os: 'android', osVersion: '13', available: false }] });
  });
});
