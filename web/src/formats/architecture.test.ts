import { describe, expect, it } from 'vitest';
import { architectureWarning, readArchitectures } from './architecture';

describe('architecture check', () => {
  it.each([
    ['Build Architecture: x86_64, Runtime Architecture: x86_64', { build: 'x86_64', runtime: 'x86_64', differ: false }],
    ['Build Architecture: x86_64, Runtime Architecture: arm64', { build: 'x86_64', runtime: 'arm64', differ: true }],
    ['Build Architecture: arm64, Runtime Architecture: unknown', { build: 'arm64', runtime: 'unknown', differ: true }],
    ['sysctl: cannot start', null],
    ['Build Architecture x86_64, Runtime Architecture arm64', null],
    [undefined, null],
  ])('%j', (reply, expected) => {
    expect(readArchitectures(reply)).toEqual(expected);
  });

  it('names both architectures in the warning', () => {
    const text = architectureWarning({ build: 'x86_64', runtime: 'arm64', differ: true });
    expect(text).toContain('built for x86_64');
    expect(text).toContain('runs arm64');
  });
});
