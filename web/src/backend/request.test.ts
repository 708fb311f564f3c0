import { afterEach, describe, expect, it } from 'vitest';
import { MockTransport } from '../shell/mockTransport';
import { setTransport } from '../shell/transport';
import { BackendError } from './errors';
import { decodeReply, request } from './request';

afterEach(() => setTransport(null));

describe('reply decoding', () => {
  it.each([
    ['a JSON text reply is parsed', 'get_repo_status', '[{"a.txt":[8]}]', [{ 'a.txt': [8] }]],
    ['a JSON text reply of a git outcome', 'create_branch', '{"code":0,"message":"ok"}', { code: 0, message: 'ok' }],
    ['a plain reply stays as it came', 'machine_info', { name: 'box' }, { name: 'box' }],
    ['a plain text reply is not parsed', 'get_ide_min_version', '1.2.0', '1.2.0'],
  ] as const)('%s', (_, command, reply, expected) => {
    expect(decodeReply(command, reply)).toEqual(expected);
  });

  it('turns a JSON text that does not read into one typed error', () => {
    expect(() => decodeReply('get_repo_status', '<html>')).toThrow(BackendError);
    expect(() => decodeReply('get_repo_status', '<html>')).toThrow(/unreadable reply: <html>/);
  });

  it('calls a command once and decodes its reply once; a refusal is a typed error', async () => {
    const transport = new MockTransport({ get_repo_branches: () => '{"local_branches":["main"]}' });
    setTransport(transport);
    await expect(request('get_repo_branches', { repoPath: '/r' })).resolves.toEqual({ local_branches: ['main'] });
    expect(transport.callsOf('get_repo_branches')).toEqual([{ repoPath: '/r' }]);

    transport.on('ping', () => {
      throw new Error('offline');
    });
    await expect(request('ping', { allowRetry: false })).rejects.toMatchObject({
      name: 'BackendError',
      code: -1,
      command: 'ping',
      message: 'offline',
    });
  });
});
