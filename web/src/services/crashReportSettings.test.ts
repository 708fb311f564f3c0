import { describe, expect, it } from 'vitest';
import { crashReportSettings, crashReportUser } from './crashReportSettings';

describe('crash reports', () => {
  it.each([
    [false, 'https://key@crash.example.test/1', true],
    [undefined, 'https://key@crash.example.test/1', true],
    [true, 'https://key@crash.example.test/1', false],
    [false, '  ', false],
  ])('disableHealthCheck %s with endpoint %j sends: %s', (disabled, endpoint, sends) => {
    const settings = crashReportSettings(endpoint, '1.4.35', disabled);
    expect(settings !== null).toBe(sends);
    if (settings) {
      expect(settings).toEqual({
        dsn: endpoint,
        release: 'Kestrafin-@1.4.35',
        tracesSampleRate: 1,
        replaysSessionSampleRate: 0.1,
        replaysOnErrorSampleRate: 1,
      });
    }
  });

  it('names the user by id, e-mail and name when known', () => {
    expect(crashReportUser({ id: 7, email: 'ann@example.test', name: 'Ann' })).toEqual({
      id: '7',
      email: 'ann@example.test',
      username: 'Ann',
    });
    expect(crashReportUser({ other: true })).toBeNull();
    expect(crashReportUser(null)).toBeNull();
  });
});
