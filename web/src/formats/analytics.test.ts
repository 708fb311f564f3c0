import { describe, expect, it } from 'vitest';
import { TRACKED_EVENTS, analyticsSettings, analyticsUser, eventProperties } from './analytics';

describe('product analytics gate', () => {
  it.each([
    [
      'key',
      'https://api.segment.io/v1',
      undefined,
      { writeKey: 'key', apiHost: 'api.segment.io/v1', protocol: 'https' },
    ],
    ['key', 'http://127.0.0.1:4300/v1/', false, { writeKey: 'key', apiHost: '127.0.0.1:4300/v1', protocol: 'http' }],
    ['key', 'https://api.segment.io/v1', true, null],
    ['', 'https://api.segment.io/v1', false, null],
    ['key', 'not an address', false, null],
    ['key', 'ftp://collector.test/v1', false, null],
  ] as const)('write key %j, endpoint %j, disabled %j', (key, endpoint, disabled, expected) => {
    expect(analyticsSettings(key, endpoint, disabled)).toEqual(expected);
  });

  it('sends for a user only with both id and email', () => {
    expect(analyticsUser({ id: 42, email: 'ann@example.test', name: 'Ann' })).toEqual({
      userId: '42',
      email: 'ann@example.test',
    });
    expect(analyticsUser({ id: 42 })).toBeNull();
    expect(analyticsUser({ email: 'ann@example.test' })).toBeNull();
    expect(analyticsUser(null)).toBeNull();
  });

  it('adds the properties every event carries, over the event own', () => {
    const user = { userId: '42', email: 'ann@example.test' };
    expect(
      eventProperties(user, { ideVersion: '1.4.35', os: 'linux', osVersion: '6.1' }, { runType: 'local', source: 'x' }),
    ).toEqual({
      runType: 'local',
      userId: '42',
      email: 'ann@example.test',
      source: 'ide',
      ide_version: '1.4.35',
      os: 'linux',
      os_version: '6.1',
    });
    expect(Object.values(TRACKED_EVENTS)).toHaveLength(14);
  });
});
