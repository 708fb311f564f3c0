import { describe, expect, it } from 'vitest';
import { BackendError } from './errors';
import { decodeGitReply, decodeStatusList } from './git';

describe('git replies', () => {
  it('parses the text reply and fails on a non-zero code with its message', () => {
    expect(decodeGitReply('x', '{"code":0,"message":"","data":{"branch":"main"}}').data).toEqual({ branch: 'main' });
    expect(decodeGitReply('x', { code: 0, message: 'ok' }).message).toBe('ok');
    expect(() => decodeGitReply('x', '{"code":1,"message":"not a repository"}')).toThrow('not a repository');
    expect(() => decodeGitReply('x', '<html>')).toThrow(/unreadable/);
  });

  it('keeps the code of a failed reply in the typed error', () => {
    const failure = (() => {
      try {
        decodeGitReply('create_branch', '{"code":3,"message":"exists"}');
      } catch (error) {
        return error;
      }
    })();
    expect(failure).toBeInstanceOf(BackendError);
    expect(failure).toMatchObject({ code: 3, command: 'create_branch', message: 'exists' });
  });
});

describe('status list', () => {
  it.each([
    ['[]', []],
    ['[{"a.txt":[8]}]', [{ path: 'a.txt', statuses: [8] }]],
    [
      '[{"src/b.ts":[1,9]},{"c d.md":[0]}]',
      [
        { path: 'src/b.ts', statuses: [1, 9] },
        { path: 'c d.md', statuses: [0] },
      ],
    ],
  ])('%s', (reply, expected) => {
    expect(decodeStatusList(reply)).toEqual(expected);
  });

  it.each(['{"code":0,"message":""}', 'not json', '[1]'])('refuses %s', (reply) => {
    expect(() => decodeStatusList(reply)).toThrow(BackendError);
  });
});
