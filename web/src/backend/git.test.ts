import { describe, expect, it } from 'vitest';
import { BackendError } from './errors';
import {
  credentialArgs,
  decodeBranches,
  decodeBranchFilePair,
  decodeCheckAuth,
  decodeCommitHistory,
  decodeCurrentBranch,
  decodeFileContent,
  decodeGitReply,
  decodeStatusList,
  decodeOutgoingCommits,
  decodePull,
  decodePullRequestFiles,
  decodePullRequests,
  decodeStoredCredentials,
  pullNumberArg,
  withoutRemotePrefix,
  workingRoot,
} from './git';

// An outcome as the commands that answer one send it: a text to parse (create_branch...), or
// an object (store_creds, reset_creds).
const decodeOutcome = (reply: unknown) =>
  decodeGitReply(typeof reply === 'string' ? 'create_branch' : 'store_creds', reply).message;

// What the channel hands over for a reply text: the text itself, to be parsed once more.
const text = (value: unknown) => JSON.stringify(value);
const commitText = (id: string, message: string) =>
  text({ commit_id: id, commit_message: message, commit_author: 'Ana', commit_time: '2024-03-05 14:07:09 UTC' });

function failure(run: () => unknown): BackendError {
  try {
    run();
  } catch (error) {
    expect(error).toBeInstanceOf(BackendError);
    return error as BackendError;
  }
  throw new Error('expected a failure');
}

describe('replies parsed a second time', () => {
  it.each([
    [
      'create_branch',
      decodeOutcome,
      text({ code: 0, message: 'Branch created successfully' }),
      'Branch created successfully',
    ],
    ['modify_file_status', decodeOutcome, text({ code: 0, message: 'success' }), 'success'],
    [
      'quotes, backslash and non-ASCII',
      decodeOutcome,
      text({ code: 0, message: 'a "q" \\ Grüße 日本' }),
      'a "q" \\ Grüße 日本',
    ],
    [
      'find_current_branch',
      decodeCurrentBranch,
      text({ code: 0, message: 'Current Branch FOund', data: { branch: 'main', hasUpstream: true } }),
      { branch: 'main', hasUpstream: true },
    ],
    [
      'git_show',
      decodeFileContent,
      text({ code: 0, message: 'success', data: { fileContent: 'line\r\n' } }),
      'line\r\n',
    ],
    [
      'get_repo_branches',
      decodeBranches,
      text({ local_branches: ['main', 'dev'], remote_branches: [] }),
      { local: ['main', 'dev'], remote: [] },
    ],
    [
      'get_commit_history',
      decodeCommitHistory,
      text({ commit_logs: [commitText('a'.repeat(40), 'First\n\nbody')] }),
      [{ id: 'a'.repeat(40), message: 'First\n\nbody', author: 'Ana', time: '2024-03-05 14:07:09 UTC' }],
    ],
    [
      'get_outgoing_commits',
      decodeOutgoingCommits,
      text({ code: 0, message: 'success', data: [commitText('b'.repeat(40), 'x')] }),
      [{ id: 'b'.repeat(40), message: 'x', author: 'Ana', time: '2024-03-05 14:07:09 UTC' }],
    ],
    ['get_outgoing_commits none', decodeOutgoingCommits, text({ code: 0, message: 'success', data: [] }), []],
  ])('%s', (_name, decode, reply, expected) => {
    expect((decode as (r: unknown) => unknown)(reply)).toEqual(expected);
  });

  it.each([
    ['numbered failure', decodeOutcome, text({ code: 1, message: "config value 'user.name' was not found" }), 1],
    ['raw checkout failure', decodeOutcome, text({ code: -13, message: '1 conflict prevents checkout' }), -13],
    [
      'open failure of a reply command',
      decodeCurrentBranch,
      text({ code: -1, message: 'failed to init: could not find repository' }),
      -1,
    ],
    ['git_show unknown option', decodeFileContent, text({ code: -1, message: 'unknown error' }), -1],
    [
      'outgoing without upstream',
      decodeOutgoingCommits,
      text({ code: 1, message: 'Remote upstream branch not found' }),
      1,
    ],
    ['not JSON', decodeOutcome, 'failed to init: x', -1],
    ['no code', decodeOutcome, text({ message: 'x' }), -1],
    ['branches without remote list', decodeBranches, text({ local_branches: [] }), -1],
    ['commit text that is no commit', decodeCommitHistory, text({ commit_logs: ['{}'] }), -1],
  ])('%s becomes an error carrying the code and message', (_name, decode, reply, code) => {
    const error = failure(() => (decode as (r: unknown) => unknown)(reply));
    expect(error.code).toBe(code);
    let sent: unknown;
    try {
      sent = JSON.parse(reply);
    } catch {
      sent = undefined;
    }
    const message = (sent as { message?: unknown } | undefined)?.message;
    if (typeof message === 'string' && Number.isInteger((sent as { code?: unknown }).code))
      expect(error.message).toBe(message);
    else expect(error.message).toMatch(/^unreadable/);
  });
});

describe('working copy of a git folder', () => {
  it.each([
    ['/p/.git/', '/p'],
    ['/p/sub/.git', '/p/sub'],
    ['C:\\w\\p\\.git\\', 'C:\\w\\p'],
  ])('%s', (gitDir, root) => {
    expect(workingRoot(gitDir)).toBe(root);
  });
});

describe('pull_changes', () => {
  it.each([
    [
      'up to date',
      { code: 0, message: 'All branches are upto date' },
      { kind: 'done', message: 'All branches are upto date' },
    ],
    [
      'fast-forward',
      { code: 0, message: 'Updated branch by Fast-forward' },
      { kind: 'done', message: 'Updated branch by Fast-forward' },
    ],
    [
      'conflicts',
      {
        code: -2,
        message: 'Conflicts found',
        data: {
          conflict: [{ path: 'a.txt' }, { path: 'dir/b.txt' }],
          commitMessage: "Merge remote-tracking branch 'origin/main' into main",
        },
      },
      {
        kind: 'conflicts',
        message: 'Conflicts found',
        paths: ['a.txt', 'dir/b.txt'],
        commitMessage: "Merge remote-tracking branch 'origin/main' into main",
      },
    ],
  ])('%s', (_name, reply, expected) => {
    expect(decodePull(text(reply))).toEqual(expected);
  });

  it.each([
    [{ code: -1, message: 'Default Remote origin not found' }, -1],
    [{ code: 1, message: 'Remote upstream branch not found' }, 1],
    [{ code: 14, message: 'authentication required' }, 14],
  ])('failure %j', (reply, code) => {
    const error = failure(() => decodePull(text(reply)));
    expect([error.code, error.message]).toEqual([code, reply.message]);
  });

  it('refuses a conflict answer without its paths', () => {
    expect(
      failure(() => decodePull(text({ code: -2, message: 'Conflicts found', data: { commitMessage: 'm' } }))).code,
    ).toBe(-1);
  });
});

describe('check_auth', () => {
  it.each([
    [
      { code: 0, message: 'Git Authentication Success', data: { versionControlProvider: 'github', type: 'https' } },
      true,
      { provider: 'github', type: 'https' },
    ],
    [
      {
        code: -1,
        message: 'too many redirects; class=Http (34)',
        data: { versionControlProvider: 'gitlab', type: 'ssh' },
      },
      false,
      { provider: 'gitlab', type: 'ssh' },
    ],
    [{ code: -1, message: 'Unsupported version control provider' }, false, undefined],
  ])('%j', (reply, ok, target) => {
    expect(decodeCheckAuth(text(reply))).toEqual({ ok, message: reply.message, target });
  });
});

describe('credentials', () => {
  it('the stored object becomes flags and never hands a secret to the page', () => {
    const stored = {
      username: ' ana',
      password: 'c2VjcmV0LXNlYWxlZA==',
      passphrase: 'cGFzcw==',
      public_key: 'ssh-ed25519 AAAA',
      private_key: 'a2V5',
      api_token: 'dG9rZW4=',
      project_id: '42',
      extra: 'x',
    };
    const read = decodeStoredCredentials(stored);
    expect(read).toEqual({ username: ' ana', password: true, keyPair: true, apiToken: true, projectId: '42' });
    const shown = JSON.stringify(read);
    for (const secret of [stored.password, stored.passphrase, stored.private_key, stored.api_token]) {
      expect(shown).not.toContain(secret);
    }
  });

  it.each([[{}], [[]], [null], ['{}']])('%j reads as nothing stored', (reply) => {
    expect(decodeStoredCredentials(reply)).toEqual({ password: false, keyPair: false, apiToken: false });
  });

  it('store_creds and reset_creds answer the object itself', () => {
    expect(decodeOutcome({ code: 0, message: 'Git Credentials added Successfully' })).toBe(
      'Git Credentials added Successfully',
    );
    expect(failure(() => decodeOutcome({ code: -1, message: 'Git Credentials deletion Failed' })).message).toBe(
      'Git Credentials deletion Failed',
    );
  });

  it.each([
    [
      { kind: 'password', username: 'ana', password: 'pw' },
      { projId: 'p', username: 'ana', password: 'pw' },
    ],
    [
      { kind: 'ssh', publicKeyFile: '/k.pub', privateKeyFile: '/k', passphrase: '' },
      { projId: 'p', publicKeyFile: '/k.pub', privateKeyFile: '/k' },
    ],
    [
      { kind: 'ssh', publicKeyFile: '/k.pub', privateKeyFile: '/k', passphrase: 'pp' },
      { projId: 'p', publicKeyFile: '/k.pub', privateKeyFile: '/k', passphrase: 'pp' },
    ],
    [
      { kind: 'token', apiToken: 't', projectId: '7' },
      { projId: 'p', apiToken: 't', projectId: '7' },
    ],
    [
      { kind: 'token', apiToken: 't', password: 'ignored' },
      { projId: 'p', apiToken: 't' },
    ],
  ] as const)('form %j sends only its own kind', (form, args) => {
    expect(credentialArgs('p', form)).toEqual(args);
  });

  it.each([
    [{ kind: 'password', username: 'ana', password: '   ' }, 'user name and the password'],
    [{ kind: 'password', password: 'pw' }, 'user name and the password'],
    [{ kind: 'ssh', publicKeyFile: '/k.pub' }, 'public and the private key'],
    [{ kind: 'token', apiToken: '\n' }, 'API token'],
  ] as const)('incomplete form %j is refused before sending', (form, reason) => {
    expect(() => credentialArgs('p', form)).toThrow(reason);
  });
});

describe('hosting', () => {
  const pr = {
    number: 7,
    title: 'Fix',
    state: 'open',
    createdAt: '2024-03-05 14:07:09 UTC',
    updatedAt: 'Unknown',
    htmlUrl: 'https://h/7',
    user: 'ana',
    base: 'main',
    head: 'fix',
  };
  const file = {
    sha: 's',
    filename: 'a.txt',
    status: 'modified',
    additions: 1,
    deletions: 2,
    changes: 3,
    blobUrl: '',
    rawUrl: '',
    contentsUrl: '',
    patch: null,
    previousFilename: null,
  };

  it('reads pull requests and their files', () => {
    expect(decodePullRequests([pr])).toEqual([pr]);
    expect(decodePullRequestFiles([file])).toEqual([
      {
        sha: 's',
        filename: 'a.txt',
        status: 'modified',
        additions: 1,
        deletions: 2,
        changes: 3,
        patch: null,
        previousFilename: null,
      },
    ]);
    expect(decodePullRequests([])).toEqual([]);
  });

  it.each([
    [() => decodePullRequests({ message: 'x' })],
    [() => decodePullRequests([{ ...pr, number: '7' }])],
    [() => decodePullRequestFiles([{ ...file, patch: 3 }])],
  ])('refuses a malformed list %#', (run) => {
    expect(failure(run).code).toBe(-1);
  });

  it.each([
    [7, 7],
    ['12', 12],
    [' 3 ', 3],
  ])('pullNumber %j is sent as the integer %i', (value, expected) => {
    expect(pullNumberArg(value)).toBe(expected);
  });

  it.each([[1.5], ['1.5'], [-1], ['#4'], [null], [Number.MAX_SAFE_INTEGER + 2]])(
    'pullNumber %j is refused',
    (value) => {
      expect(() => pullNumberArg(value)).toThrow('whole number');
    },
  );

  it('reads the two branch versions of a file', () => {
    expect(decodeBranchFilePair({ head: 'new', base: '' })).toEqual({ head: 'new', base: '' });
    expect(failure(() => decodeBranchFilePair('Object is not a file')).code).toBe(-1);
    expect(withoutRemotePrefix('origin/feature/x')).toBe('feature/x');
    expect(withoutRemotePrefix('main')).toBe('main');
  });
});

describe('git replies', () => {
  it('parses the text reply and fails on a non-zero code with its message', () => {
    const text = 'find_current_branch'; // a reply that carries its JSON as text
    expect(decodeGitReply(text, '{"code":0,"message":"","data":{"branch":"main"}}').data).toEqual({ branch: 'main' });
    expect(decodeGitReply('store_creds', { code: 0, message: 'ok' }).message).toBe('ok');
    expect(() => decodeGitReply(text, '{"code":1,"message":"not a repository"}')).toThrow('not a repository');
    expect(() => decodeGitReply(text, '<html>')).toThrow(/unreadable/);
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
