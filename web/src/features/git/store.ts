// The git view's state and the operations behind its buttons. Each operation shows progress
// while it runs, puts the back end's own message in a notice when it fails, and re-reads what
// it may have changed.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { useStore } from 'zustand';
import * as git from '../../backend/git';
import * as files from '../../backend/files';
import { BackendError, errorText } from '../../backend/errors';
import { groupStatus, type FileChange, type WorkingCopyStatus } from './status';
import type {
  AuthResult,
  BranchType,
  Branches,
  Commit,
  CredentialForm,
  CurrentBranch,
  FileVersion,
  PullRequest,
  PullRequestFile,
  StoredCredentials,
} from '../../backend/git';

export type Side = 'staged' | 'unstaged' | 'conflicted';

export interface Notice {
  kind: 'error' | 'warning' | 'info';
  text: string;
}

export interface DiffView {
  path: string;
  side: Side | 'branch';
  original: string;
  modified: string;
  originalLabel: string;
  modifiedLabel: string;
}

export interface Conflict {
  paths: string[];
  commitMessage: string;
}

export interface PendingDiscard {
  /** The paths whose changes would be lost; "all" discards every tracked change. */
  changes: FileChange[];
  all: boolean;
}

export type RepoState = 'closed' | 'looking' | 'none' | 'ready';

export interface GitState {
  projPath: string;
  projId: string;
  repoPath: string;
  root: string;
  repo: RepoState;
  branch: CurrentBranch | null;
  /** Why the branch is unknown (a detached HEAD, for instance). */
  branchProblem: string;
  status: WorkingCopyStatus;
  branches: Branches;
  history: Commit[];
  outgoing: Commit[];
  diff: DiffView | null;
  conflict: Conflict | null;
  /** The conflicted file open for resolving, as it lies on disk with its markers. */
  conflictFile: { path: string; text: string } | null;
  pendingDiscard: PendingDiscard | null;
  /** What is running now ("Pushing to origin…"); the buttons wait while it is set. */
  busy: string;
  notice: Notice | null;
  credentials: StoredCredentials | null;
  auth: AuthResult | null;
  pullRequests: PullRequest[];
  pullRequestFiles: PullRequestFile[];

  open(projPath: string, projId: string): Promise<void>;
  close(): void;
  refreshStatus(): Promise<void>;
  refreshAll(): Promise<void>;
  loadHistory(): Promise<void>;
  stage(path: string): Promise<void>;
  unstage(path: string): Promise<void>;
  askDiscard(changes: FileChange[], all: boolean): void;
  cancelDiscard(): void;
  confirmDiscard(): Promise<void>;
  commit(message: string): Promise<boolean>;
  showDiff(change: FileChange, side: Side): Promise<void>;
  showBranchDiff(filePath: string, head: string, base: string): Promise<void>;
  createBranch(name: string): Promise<boolean>;
  checkout(name: string, type: BranchType): Promise<void>;
  pull(): Promise<void>;
  push(): Promise<void>;
  openConflictFile(path: string): Promise<void>;
  saveResolution(path: string, text: string): Promise<void>;
  continueMerge(message: string): Promise<void>;
  abortMerge(): Promise<void>;
  loadCredentials(): Promise<void>;
  storeCredentials(form: CredentialForm): Promise<boolean>;
  resetCredentials(): Promise<void>;
  checkAuth(): Promise<void>;
  loadPullRequests(): Promise<void>;
  loadPullRequestFiles(pullNumber: number): Promise<void>;
  dismissNotice(): void;
}

const EMPTY_STATUS: WorkingCopyStatus = { staged: [], unstaged: [], conflicted: [] };

const CLOSED = {
  projPath: '',
  projId: '',
  repoPath: '',
  root: '',
  repo: 'closed' as RepoState,
  branch: null,
  branchProblem: '',
  status: EMPTY_STATUS,
  branches: { local: [], remote: [] },
  history: [],
  outgoing: [],
  diff: null,
  conflict: null,
  conflictFile: null,
  pendingDiscard: null,
  busy: '',
  notice: null,
  credentials: null,
  auth: null,
  pullRequests: [],
  pullRequestFiles: [],
};

/** The message a merge commit gets when the pull did not prepare one (a merge left from before). */
export function defaultMergeMessage(branch: string): string {
  return `Merge remote changes into ${branch || 'the current branch'}`;
}

/** The confirmation text of a discard: it names every change that would be lost. */
export function discardQuestion(pending: PendingDiscard): string {
  const untracked = pending.changes.filter((c) => c.kind === 'untracked');
  const names = [...new Set(pending.changes.filter((c) => c.kind !== 'untracked').map((c) => c.path))];
  const shown = names.length > 10 ? [...names.slice(0, 10), `and ${names.length - 10} more`] : names;
  if (!pending.all) {
    const [change] = pending.changes;
    return change.kind === 'untracked'
      ? `Delete the new file ${change.path}? It is not in git, so it cannot be recovered.`
      : `Discard the changes to ${change.path}? They cannot be recovered.`;
  }
  const kept = untracked.length ? ` New files that git does not track yet are kept (${untracked.length}).` : '';
  return `Discard all changes to ${names.length} file(s): ${shown.join(', ')}? They cannot be recovered.${kept}`;
}

export function createGitStore(): StoreApi<GitState> {
  // One status read at a time: a notice that arrives during a read asks for one more read after it.
  let statusRead: Promise<void> | null = null;
  let statusAgain = false;
  // Results of a project that was closed meanwhile are dropped.
  let generation = 0;

  return createStore<GitState>((set, get) => {
    const fail = (error: unknown) => set({ notice: { kind: 'error', text: errorText(error) } });
    const info = (text: string) => set({ notice: { kind: 'info', text } });

    /** Runs one operation that changes the repository, with progress and the back end's message. */
    async function run(
      label: string,
      work: () => Promise<string | void | { warning: string }>,
      after = true,
    ): Promise<boolean> {
      if (get().busy) return false;
      const mine = generation;
      set({ busy: label, notice: null });
      try {
        const message = await work();
        if (mine !== generation) return false;
        if (typeof message === 'object') set({ notice: { kind: 'warning', text: message.warning } });
        else if (message) info(message);
        return true;
      } catch (error) {
        if (mine === generation) fail(error);
        return false;
      } finally {
        if (mine === generation) {
          set({ busy: '' });
          if (after) await get().refreshAll();
        }
      }
    }

    async function readStatus(): Promise<void> {
      const { repoPath } = get();
      const mine = generation;
      try {
        const status = groupStatus(await git.getRepoStatus(repoPath));
        if (mine !== generation) return;
        const conflict = get().conflict;
        // A merge left in progress (after a restart, say) shows up as conflicted paths.
        if (!conflict && status.conflicted.length) {
          set({
            status,
            conflict: {
              paths: status.conflicted.map((c) => c.path),
              commitMessage: defaultMergeMessage(get().branch?.branch ?? ''),
            },
          });
        } else set({ status });
      } catch (error) {
        if (mine === generation) fail(error);
      }
    }

    async function readBranch(): Promise<void> {
      const { repoPath } = get();
      try {
        set({ branch: await git.findCurrentBranch(repoPath), branchProblem: '' });
      } catch (error) {
        set({ branch: null, branchProblem: errorText(error) });
      }
    }

    return {
      ...CLOSED,

      async open(projPath, projId) {
        generation++;
        statusRead = null;
        set({ ...CLOSED, projPath, projId, repo: 'looking' });
        const mine = generation;
        let repoPath: string | null = null;
        try {
          repoPath = await git.findGitRepo(projPath);
        } catch (error) {
          if (mine === generation) fail(error);
        }
        if (mine !== generation) return;
        if (!repoPath) {
          set({ repo: 'none' });
          return;
        }
        set({ repo: 'ready', repoPath, root: git.workingRoot(repoPath) });
        await get().refreshAll();
      },

      close() {
        generation++;
        statusRead = null;
        set({ ...CLOSED });
      },

      refreshStatus() {
        if (get().repo !== 'ready') return Promise.resolve();
        if (statusRead) {
          statusAgain = true;
          return statusRead;
        }
        const loop = async () => {
          do {
            statusAgain = false;
            await readStatus();
          } while (statusAgain);
          statusRead = null;
        };
        statusRead = loop();
        return statusRead;
      },

      async refreshAll() {
        if (get().repo !== 'ready') return;
        await readBranch();
        const { repoPath, branch } = get();
        const mine = generation;
        const [, branches, outgoing] = await Promise.all([
          get().refreshStatus(),
          git.getRepoBranches(repoPath).catch((error) => {
            fail(error);
            return get().branches;
          }),
          // A branch never pushed has no upstream, hence nothing to count as outgoing.
          branch?.hasUpstream ? git.getOutgoingCommits(repoPath, branch.branch).catch(() => [] as Commit[]) : [],
        ]);
        if (mine === generation) set({ branches, outgoing });
      },

      async loadHistory() {
        const { repoPath, repo } = get();
        if (repo !== 'ready') return;
        try {
          set({ history: await git.getCommitHistory(repoPath) });
        } catch (error) {
          // A repository without commits has no history to show; that is no fault.
          set({ history: [] });
          if (get().branch && !/reference|unborn|not found/i.test(errorText(error))) fail(error);
        }
      },

      stage: (path) =>
        run('Staging…', () => git.modifyFileStatus(get().repoPath, path, 'stage').then(() => {})).then(() => {}),
      unstage: (path) =>
        run('Unstaging…', () => git.modifyFileStatus(get().repoPath, path, 'unstage').then(() => {})).then(() => {}),

      askDiscard(changes, all) {
        if (changes.length) set({ pendingDiscard: { changes, all } });
      },
      cancelDiscard() {
        set({ pendingDiscard: null });
      },
      async confirmDiscard() {
        const pending = get().pendingDiscard;
        if (!pending) return;
        set({ pendingDiscard: null });
        const { repoPath, root } = get();
        await run('Discarding…', async () => {
          if (pending.all) {
            await git.modifyFileStatus(repoPath, '.', 'discard');
          } else {
            const [change] = pending.changes;
            // git has no copy of a new file, so dropping its change means deleting it.
            if (change.kind === 'untracked') await files.removeFile(`${root}/${change.path}`);
            else await git.modifyFileStatus(repoPath, change.path, 'discard');
          }
          const shown = get().diff;
          if (shown && pending.changes.some((c) => c.path === shown.path)) set({ diff: null });
        });
      },

      async commit(message) {
        if (!message.trim()) {
          fail('Write a commit message first');
          return false;
        }
        if (!get().status.staged.length) {
          fail('Nothing is staged: stage the changes to commit first');
          return false;
        }
        return run('Committing…', () => git.createCommit(get().repoPath, message)).then(async (ok) => {
          if (ok) await get().loadHistory();
          return ok;
        });
      },

      async showDiff(change, side) {
        const { repoPath, root } = get();
        const full = `${root}/${change.path}`;
        // Staged: HEAD against the index. Unstaged and conflicts: the index against the file on disk.
        const [from, to]: [FileVersion, FileVersion] = side === 'staged' ? ['H', 'I'] : ['I', 'W'];
        const labels: Record<FileVersion, string> = { H: 'HEAD', I: 'Staged', W: 'Working copy' };
        const pathFor = (v: FileVersion) => (v === 'W' ? full : change.path);
        try {
          const [original, modified] = await Promise.all([
            git.gitShow(repoPath, pathFor(from), from),
            git.gitShow(repoPath, pathFor(to), to),
          ]);
          set({
            diff: {
              path: change.path,
              side,
              original,
              modified,
              originalLabel: labels[from],
              modifiedLabel: labels[to],
            },
          });
        } catch (error) {
          fail(error);
        }
      },

      async showBranchDiff(filePath, head, base) {
        const { repoPath, projId } = get();
        const [h, b] = [git.withoutRemotePrefix(head), git.withoutRemotePrefix(base)];
        await run(
          'Reading the branches from origin…',
          async () => {
            const pair = await git.getDiffFromBranchFile(repoPath, projId, filePath, h, b);
            set({
              diff: {
                path: filePath,
                side: 'branch',
                original: pair.base,
                modified: pair.head,
                originalLabel: `origin/${b}`,
                modifiedLabel: `origin/${h}`,
              },
            });
          },
          false,
        );
      },

      async createBranch(name) {
        const trimmed = name.trim();
        if (!trimmed) {
          fail('Enter a name for the new branch');
          return false;
        }
        return run(`Creating branch ${trimmed}…`, () => git.createBranch(get().repoPath, trimmed));
      },

      async checkout(name, type) {
        const { repoPath, projId } = get();
        await run(`Checking out ${name}…`, async () => {
          try {
            return await git.checkoutBranch(repoPath, projId, name, type);
          } catch (error) {
            // The back end refuses a switch that would overwrite local edits; say what to do.
            if (error instanceof BackendError && error.code === -13) {
              throw new Error(`${error.message} Commit or discard the local changes first, then switch again.`);
            }
            throw error;
          }
        });
        set({ diff: null });
      },

      async pull() {
        const { repoPath, projId, branch } = get();
        if (!branch) return fail(get().branchProblem || 'No branch is checked out');
        await run(`Pulling ${branch.branch} from origin…`, async () => {
          const outcome = await git.pullChanges(repoPath, projId, branch.branch);
          if (outcome.kind === 'done') return outcome.message;
          set({ conflict: { paths: outcome.paths, commitMessage: outcome.commitMessage } });
          // Not a failure, but the pull is not done either: the user has work to do.
          return { warning: outcome.message };
        });
      },

      async push() {
        const { repoPath, projId, branch } = get();
        if (!branch) return fail(get().branchProblem || 'No branch is checked out');
        await run(`Pushing ${branch.branch} to origin…`, () => git.pushChanges(repoPath, projId, branch.branch));
      },

      async openConflictFile(path) {
        try {
          set({ conflictFile: { path, text: await files.readText(`${get().root}/${path}`) } });
        } catch (error) {
          // A file deleted on one side has no working file: resolving it means staging that.
          set({ conflictFile: { path, text: '' } });
          fail(`${path} could not be read (${errorText(error)}); it may have been deleted on one side`);
        }
      },

      async saveResolution(path, text) {
        const { root, repoPath } = get();
        const ok = await run(`Marking ${path} as resolved…`, async () => {
          await files.writeText(`${root}/${path}`, text);
          await git.modifyFileStatus(repoPath, path, 'stage');
          return `${path} is resolved`;
        });
        if (ok && get().conflictFile?.path === path) set({ conflictFile: null });
      },

      async continueMerge(message) {
        // A failed continue leaves the merge as it was, so the user can mend the cause and retry.
        const ok = await run('Committing the merge…', () => git.continueMerge(get().repoPath, message));
        if (ok) set({ conflict: null, conflictFile: null });
        if (ok) await get().loadHistory();
      },

      async abortMerge() {
        const ok = await run('Aborting the merge…', () => git.abortMerge(get().repoPath));
        if (ok) set({ conflict: null, conflictFile: null, diff: null });
      },

      async loadCredentials() {
        try {
          set({ credentials: await git.readGitCreds(get().projId) });
        } catch (error) {
          fail(error);
        }
      },

      async storeCredentials(form) {
        const ok = await run('Saving credentials…', () => git.storeCreds(get().projId, form), false);
        await get().loadCredentials();
        return ok;
      },

      async resetCredentials() {
        await run('Removing credentials…', () => git.resetCreds(get().projId), false);
        set({ auth: null });
        await get().loadCredentials();
      },

      async checkAuth() {
        await run(
          'Connecting to origin…',
          async () => {
            const auth = await git.checkAuth(get().repoPath, get().projId);
            set({ auth });
            if (!auth.ok) throw new Error(auth.message);
            return auth.message;
          },
          false,
        );
      },

      async loadPullRequests() {
        await run(
          'Loading pull requests…',
          async () => {
            set({ pullRequests: await git.getPrs(get().repoPath, get().projId), pullRequestFiles: [] });
          },
          false,
        );
      },

      async loadPullRequestFiles(pullNumber) {
        await run(
          `Loading the files of #${pullNumber}…`,
          async () => {
            set({ pullRequestFiles: await git.getPrFiles(get().repoPath, get().projId, pullNumber) });
          },
          false,
        );
      },

      dismissNotice() {
        set({ notice: null });
      },
    };
  });
}

export const gitStore = createGitStore();

export function useGit<T>(selector: (state: GitState) => T): T {
  return useStore(gitStore, selector);
}
