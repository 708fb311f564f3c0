import { describe, expect, it } from 'vitest';
import { functionNodeUpdate, parseGitReply, parseLoginComplete } from './replies';

describe('git replies', () => {
  it('parses the text reply and fails on a non-zero code with its message', () => {
    expect(parseGitReply('{"code":0,"message":"","data":{"branch":"main"}}').data).toEqual({ branch: 'main' });
    expect(parseGitReply({ code: 0, message: 'ok' }).message).toBe('ok');
    expect(() => parseGitReply('{"code":1,"message":"not a repository"}')).toThrow('not a repository');
    expect(() => parseGitReply('<html>')).toThrow(/unreadable/);
  });
});

describe('function node updates', () => {
  it('sends fn_id as a number', () => {
    expect(functionNodeUpdate({ fn_id: '12', label: 'x' })).toEqual({ fn_id: 12, label: 'x' });
    expect(functionNodeUpdate({ fn_id: 7 })).toEqual({ fn_id: 7 });
    expect(() => functionNodeUpdate({ fn_id: 'abc' })).toThrow(/integer/);
    expect(() => functionNodeUpdate({})).toThrow(/integer/);
  });
});

describe('login_complete payloads', () => {
  it.each([
    ['rmq_unauthorized', { kind: 'signed-out' }],
    ['rmq_connect_error', { kind: 'connection-error' }],
    ['skip', { kind: 'unchanged' }],
    ['', { kind: 'check' }],
    ['{"id":3,"email":"a@b.c"}', { kind: 'signed-in', user: { id: 3, email: 'a@b.c' } }],
    ['garbage{', { kind: 'unchanged' }],
    ['"text"', { kind: 'unchanged' }],
  ])('%j', (payload, state) => {
    expect(parseLoginComplete(payload)).toEqual(state);
  });
});
