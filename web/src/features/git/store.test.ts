import { describe, expect, it } from 'vitest';
import { MemoryFiles } from '../../test/fixtures';
import { gitProgram, gitReply } from '../../test/gitProgram';
import { createGitStore, discardQuestion } from './store';

async function opened() {
  const store = createGitStore();
  await store.getState().open('/p/sub', 'p1');
  return store;
}

describe('git view store', () => {
  it('a project without a repository offers nothing git-related', async () => {
    const { transport } = gitProgram({ find_git_repo: () => '' });
    const store = await opened();
    expect(store.getState().repo).toBe('none');
    await store.getState().refreshStatus();
    await store.getState().pull();
    expect(transport.calls.map((c) => c.cmd)).toEqual(['find_git_repo']);
  });

  it('opens on the working copy and groups its changes', async () => {
    gitProgram();
    const state = (await opened()).getState();
    expect([state.repo, state.repoPath, state.root]).toEqual(['ready', '/p/.git/', '/p']);
    expect(state.status.staged.map((c) => c.path)).toEqual(['a.txt']);
    expect(state.status.unstaged.map((c) => [c.path, c.kind])).toEqual([
      ['a.txt', 'modified'],
      ['n.txt', 'untracked'],
    ]);
    expect(state.branch).toEqual({ branch: 'main', hasUpstream: true });
  });

  it('notices during a status read cause exactly one more read', async () => {
    let release: () => void = () => {};
    let reads = 0;
    gitProgram({
      get_repo_status: () => {
        reads++;
        return reads === 2 ? new Promise((resolve) => (release = () => resolve('[]'))) : '[]';
      },
    });
    const store = await opened();
    expect(reads).toBe(1);
    const first = store.getState().refreshStatus();
    const during = [1, 2, 3].map(() => store.getState().refreshStatus());
    release();
    await Promise.all([first, ...during]);
    expect(reads).toBe(3);
  });

  it('a staged diff compares HEAD with the index', async () => {
    const { transport } = gitProgram();
    const store = await opened();
    await store.getState().showDiff({ path: 'd/a.txt', kind: 'modified' }, 'staged');
    expect(store.getState().diff).toMatchObject({
      original: 'H:d/a.txt',
      modified: 'I:d/a.txt',
      originalLabel: 'HEAD',
    });
    expect(transport.callsOf('git_show').map((a) => a.option)).toEqual(['H', 'I']);
  });

  it('a failed continue keeps the merge, for the user to mend and retry', async () => {
    let continued = gitReply(8, 'cannot create a tree from a not fully merged index.');
    const { transport } = gitProgram({
      pull_changes: () => gitReply(-2, 'Conflicts found', { conflict: [{ path: 'a.txt' }], commitMessage: 'Merge m' }),
      continue_merge: () => continued,
    });
    const store = await opened();
    await store.getState().pull();
    expect(store.getState().conflict).toEqual({ paths: ['a.txt'], commitMessage: 'Merge m' });
    await store.getState().continueMerge('Merge m');
    expect(store.getState().conflict).not.toBeNull();
    expect(store.getState().notice).toEqual({
      kind: 'error',
      text: 'cannot create a tree from a not fully merged index.',
    });
    expect(transport.callsOf('abort_merge')).toEqual([]);
    continued = gitReply(0, 'All Conflicts are resolved in the file');
    await store.getState().continueMerge('Merge m');
    expect(store.getState().conflict).toBeNull();
  });

  it('a merge left in progress shows as a conflict with a default message', async () => {
    gitProgram({ get_repo_status: () => JSON.stringify([{ x: [16] }]) });
    expect((await opened()).getState().conflict).toEqual({
      paths: ['x'],
      commitMessage: 'Merge remote changes into main',
    });
  });

  it('resolving writes the file and stages it', async () => {
    const files = new MemoryFiles({ '/p/a.txt': '<<<<<<< HEAD\na\n=======\nb\n>>>>>>> x\n' });
    const { transport } = gitProgram({}, files);
    const store = await opened();
    await store.getState().openConflictFile('a.txt');
    expect(store.getState().conflictFile?.text).toContain('<<<<<<< HEAD');
    await store.getState().saveResolution('a.txt', 'b\n');
    expect(files.files.get('/p/a.txt')).toBe('b\n');
    expect(transport.callsOf('modify_file_status')).toEqual([
      { repoPath: '/p/.git/', filePath: 'a.txt', action: 'stage' },
    ]);
    expect(store.getState().conflictFile).toBeNull();
  });

  type Store = Awaited<ReturnType<typeof opened>>;
  it.each([
    [
      'refused checkout',
      (s: Store) => s.getState().checkout('dev', 'local'),
      { checkout_branch: () => gitReply(-13, '1 conflict prevents checkout') },
      '1 conflict prevents checkout Commit or discard the local changes first, then switch again.',
    ],
    [
      'commit without staged changes',
      (s: Store) => s.getState().commit('msg'),
      { get_repo_status: () => '[]' },
      'Nothing is staged: stage the changes to commit first',
    ],
    [
      'rejected hosting call',
      (s: Store) => s.getState().loadPullRequests(),
      {
        get_prs: () => {
          throw 'API token not found';
        },
      },
      'API token not found',
    ],
  ] as const)('%s shows the reason', async (_name, act, handlers, text) => {
    gitProgram(handlers);
    const store = await opened();
    await act(store);
    expect(store.getState().notice).toEqual({ kind: 'error', text });
    expect(store.getState().busy).toBe('');
  });

  it('deletes an untracked file instead of asking git, after asking the user', async () => {
    const files = new MemoryFiles({ '/p/n.txt': 'new' });
    const { transport } = gitProgram({}, files);
    const store = await opened();
    store.getState().askDiscard([{ path: 'n.txt', kind: 'untracked' }], false);
    expect(files.files.has('/p/n.txt')).toBe(true);
    await store.getState().confirmDiscard();
    expect(files.files.has('/p/n.txt')).toBe(false);
    expect(transport.callsOf('modify_file_status')).toEqual([]);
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
          { path: 'a', kind: 'added' },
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
