import { describe, expect, it } from 'vitest';
import { checkMinimumVersion, compareVersions, isVersionSupported } from './version';

describe('version comparison', () => {
  it.each([
    ['1.10.0', '1.9.3', 1],
    ['1.9.3', '1.10.0', -1],
    ['1.4.35', '1.4.35', 0],
    ['1.4', '1.4.0', 0],
    ['1.4', '1.4.1', -1],
    ['1.x.2', '1.0.2', 0],
    ['2', '1.99.99', 1],
  ])('%s against %s', (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
  });

  it('blocks only a version below the minimum', () => {
    expect(isVersionSupported('1.9.3', '1.10.0')).toBe(false);
    expect(isVersionSupported('1.10.0', '1.10.0')).toBe(true);
    expect(isVersionSupported('1.4.35', '')).toBe(true);
  });

  it('gives the exact blocking text, and lets a failed question through', async () => {
    expect(await checkMinimumVersion('1.9.3', async () => '1.10.0')).toEqual({
      supported: false,
      message:
        'The current version 1.9.3 is no longer supported. Please download the latest version of the Kestrafin IDE.',
    });
    expect(await checkMinimumVersion('1.9.3', () => Promise.reject(new Error('offline')))).toEqual({ supported: true });
  });
});
