import { describe, expect, it, vi } from 'vitest';
import type { GitApi } from './api';
import { GitReplyError } from './replies';
import { createGitStore, discardQuestion } from './store';

/** A stand-in back end: every command answers from the given overrides or a plain default. */
function fakeApi(overrides: Partial<GitApi> = {}): GitApi {
  const base: GitApi = {
    findRepo: async () => '/p/.git/',
    currentBranch: async () => ({ branch: 'main', hasUpstream: true }),
    status: async () => [],
    branches: async () => ({ local: ['main'], remote: ['origin/main'] }),
    history: async () => [],
    outgoing: async () => [],
    createBranch: async () => 'Branch created successfully',
    checkout: async () => 'Successfully Checked out',
    modifyFileStatus: async () => 'success',
    commit: async () => 'Success',
    pull: async () => ({ kind: 'done', message: 'All branches are upto date' }),
    push: async () => 'Push Complete',
    continueMerge: async () => 'All Conflicts are resolved in the file',
    abortMerge: async () => 'Abort Success',
    show: async (_r, path, option) => `${option}:${path}`,
    branchFilePair: async () => ({ head: 'h', base: 'b' }),
    storeCreds: async () => 'Git Credentials added Successfully',
    resetCreds: async () => 'Git Credentials deleted Successfully',
    readCreds: async () => ({ password: false, keyPair: false, apiToken: false }),
    checkAuth: async () => ({ ok: true, message: 'Git Authentication Success' }),
    prs: async () => [],
    prFiles: async () => [],
    readFile: async () => '',
    writeFile: async () => {},
    deleteFile: async () => {},
  };
  return { ...base, ...overrides };
}

describe('git view store', () => {
  it('a project without a repository offers nothing git-related', async () => {
    const api = fakeApi({ findRepo: async () => '' });
    const status = vi.spyOn(api, 'status');
    const store = createGitStore(api);
    await store.getState().open('/p', 'p1');
    expect(store.getState().repo).toBe('none');
    await store.getState().refreshStatus();
    expect(status).not.toHaveBeenCalled();
  });

  it('opens on the working copy and groups its changes', async () => {
    const store = createGitStore(
      fakeApi({
        status: async () => [
          { path: 'a.txt', numbers: [2, 9] },
          { path: 'n.txt', numbers: [8] },
        ],
      }),
    );
    await store.getState().open('/p/sub', 'p1');
    const state = store.getState();
    expect([state.repo, state.repoPath, state.root]).toEqual(['ready', '/p/.git/', '/p']);
    expect(state.status.staged.map((c) => c.path)).toEqual(['a.txt']);
    expect(state.status.unstaged.map((c) => c.path)).toEqual(['a.txt', 'n.txt']);
    expect(state.branch).toEqual({ branch: 'main', hasUpstream: true });
  });

  it('notices during a status read cause exactly one more read', async () => {
    let release: () => void = () => {};
    let reads = 0;
    const store = createGitStore(
      fakeApi({
        status: () => {
          reads++;
          return reads === 2 ? new Promise((resolve) => (release = () => resolve([]))) : Promise.resolve([]);
        },
      }),
    );
    await store.getState().open('/p', 'p1');
    expect(reads).toBe(1);
    const first = store.getState().refreshStatus();
    const during = [
      store.getState().refreshStatus(),
      store.getState().refreshStatus(),
      store.getState().refreshStatus(),
    ];
    release();
    await Promise.all([first, ...during]);
    expect(reads).toBe(3);
  });

  it('diffs read the right versions of a file', async () => {
    const show = vi.fn(async (_r: string, path: string, option: string) => `${option}:${path}`);
    const store = createGitStore(fakeApi({ show }));
    await store.getState().open('/p', 'p1');
    await store.getState().showDiff({ path: 'd/a.txt', kind: 'modified' }, 'staged');
    expect(store.getState().diff).toMatchObject({ original: 'H:d/a.txt', modified: 'I:d/a.txt' });
    await store.getState().showDiff({ path: 'd/a.txt', kind: 'modified' }, 'unstaged');
    expect(store.getState().diff).toMatchObject({ original: 'I:d/a.txt', modified: 'W:/p/d/a.txt' });
  });

  it('a pull with conflicts leads to the conflict view; a failed continue keeps the merge', async () => {
    const abortMerge = vi.fn(async () => 'Abort Success');
    let continueReply: () => Promise<string> = async () => {
      throw new GitReplyError('cannot create a tree from a not fully merged index.', 8);
    };
    const store = createGitStore(
      fakeApi({
        pull: async () => ({
          kind: 'conflicts',
          message: 'Conflicts found',
          paths: ['a.txt'],
          commitMessage: 'Merge m',
        }),
        continueMerge: () => continueReply(),
        abortMerge,
      }),
    );
    await store.getState().open('/p', 'p1');
    await store.getState().pull();
    expect(store.getState().conflict).toEqual({ paths: ['a.txt'], commitMessage: 'Merge m' });
    await store.getState().continueMerge('Merge m');
    expect(store.getState().conflict).not.toBeNull();
    expect(store.getState().notice).toEqual({
      kind: 'error',
      text: 'cannot create a tree from a not fully merged index.',
    });
    expect(abortMerge).not.toHaveBeenCalled();
    continueReply = async () => 'All Conflicts are resolved in the file';
    await store.getState().continueMerge('Merge m');
    expect(store.getState().conflict).toBeNull();
  });

  it('a merge left in progress shows as a conflict with a default message', async () => {
    const store = createGitStore(fakeApi({ status: async () => [{ path: 'x', numbers: [16] }] }));
    await store.getState().open('/p', 'p1');
    expect(store.getState().conflict).toEqual({ paths: ['x'], commitMessage: 'Merge remote changes into main' });
  });

  it.each([
    [
      'push',
      (s: ReturnType<typeof createGitStore>) => s.getState().push(),
      {
        push: async () => {
          throw new GitReplyError('cannot push non-fastforwardable reference', 9);
        },
      },
      'cannot push non-fastforwardable reference',
    ],
    [
      'refused checkout',
      (s: ReturnType<typeof createGitStore>) => s.getState().checkout('dev', 'local'),
      {
        checkout: async () => {
          throw new GitReplyError('1 conflict prevents checkout', -13);
        },
      },
      '1 conflict prevents checkout Commit or discard the local changes first, then switch again.',
    ],
    [
      'commit without staged changes',
      (s: ReturnType<typeof createGitStore>) => s.getState().commit('msg'),
      {},
      'Nothing is staged: stage the changes to commit first',
    ],
    [
      'rejected hosting call',
      (s: ReturnType<typeof createGitStore>) => s.getState().loadPullRequests(),
      { prs: () => Promise.reject('API token not found') },
      'API token not found',
    ],
  ] as const)('%s shows the back end message', async (_name, act, overrides, text) => {
    const store = createGitStore(fakeApi(overrides as Partial<GitApi>));
    await store.getState().open('/p', 'p1');
    await act(store);
    expect(store.getState().notice).toEqual({ kind: 'error', text });
    expect(store.getState().busy).toBe('');
  });

  it('shows progress while a push runs and refuses a second operation meanwhile', async () => {
    let finish: () => void = () => {};
    const push = vi.fn(() => new Promise<string>((resolve) => (finish = () => resolve('Push Complete'))));
    const store = createGitStore(fakeApi({ push }));
    await store.getState().open('/p', 'p1');
    const running = store.getState().push();
    expect(store.getState().busy).toBe('Pushing main to origin…');
    await store.getState().push();
    expect(push).toHaveBeenCalledTimes(1);
    finish();
    await running;
    expect(store.getState()).toMatchObject({ busy: '', notice: { kind: 'info', text: 'Push Complete' } });
  });

  it('discarding asks first, names what is lost, and deletes an untracked file instead', async () => {
    const modifyFileStatus = vi.fn(async () => 'success');
    const deleteFile = vi.fn(async () => {});
    const store = createGitStore(fakeApi({ modifyFileStatus, deleteFile }));
    await store.getState().open('/p', 'p1');
    store.getState().askDiscard([{ path: 'n.txt', kind: 'untracked' }], false);
    expect(modifyFileStatus).not.toHaveBeenCalled();
    await store.getState().confirmDiscard();
    expect(deleteFile).toHaveBeenCalledWith('/p/n.txt');
    store.getState().askDiscard(
      [
        { path: 'a.txt', kind: 'modified' },
        { path: 'n.txt', kind: 'untracked' },
      ],
      true,
    );
    store.getState().cancelDiscard();
    await store.getState().confirmDiscard();
    expect(modifyFileStatus).not.toHaveBeenCalled();
    store.getState().askDiscard([{ path: 'a.txt', kind: 'modified' }], true);
    await store.getState().confirmDiscard();
    expect(modifyFileStatus).toHaveBeenCalledWith('/p/.git/', '.', 'discard');
  });

  it.each([
    [
      { changes: [{ path: 'a.txt', kind: 'modified' }], all: false },
      'Discard the changes to a.txt? They cannot be recovered.',
    ],
    [
      { changes: [{ path: 'n.txt', kind: 'untracked' }], all: false },
      'Delete the new file n.txt? It is not in git, so it cannot be recovered.',
    ],
    [
      {
        changes: [
          { path: 'a', kind: 'modified' },
          { path: 'b', kind: 'deleted' },
          { path: 'n', kind: 'untracked' },
        ],
        all: true,
      },
      'Discard all changes to 2 file(s): a, b? They cannot be recovered. New files that git does not track yet are kept (1).',
    ],
  ] as const)('discard question %#', (pending, question) => {
    expect(discardQuestion({ changes: [...pending.changes], all: pending.all })).toBe(question);
  });
});
