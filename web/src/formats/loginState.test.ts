import { describe, expect, it } from 'vitest';
import { parseLoginComplete } from './loginState';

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
