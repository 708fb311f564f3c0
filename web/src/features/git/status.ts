// Reading of the working copy's status list: each path comes with status numbers, where the
// number n stands for bit n-1 of libgit2's status flags and a lone 0 means "unchanged".
import type { FileStatus } from '../../backend/git';

export type ChangeKind = 'added' | 'modified' | 'deleted' | 'renamed' | 'typechange' | 'untracked' | 'conflicted';

/** One path's change on one side (index or working tree). */
export interface FileChange {
  path: string;
  kind: ChangeKind;
}

export interface WorkingCopyStatus {
  staged: FileChange[];
  unstaged: FileChange[];
  conflicted: FileChange[];
}

// Status numbers as the back end writes them (flag bit position + 1).
const INDEX_KINDS: Record<number, ChangeKind> = {
  1: 'added',
  2: 'modified',
  3: 'deleted',
  4: 'renamed',
  5: 'typechange',
};
const WORKTREE_KINDS: Record<number, ChangeKind> = {
  8: 'untracked',
  9: 'modified',
  10: 'deleted',
  11: 'typechange',
  12: 'renamed',
};
const CONFLICTED = 16;
const IGNORED = 15;

/** The status numbers of a libgit2 flag word: bit i gives i + 1, no bit gives [0]. */
export function statusNumbers(flags: number): number[] {
  const numbers: number[] = [];
  for (let bit = 0; bit < 31; bit++) if (flags & (1 << bit)) numbers.push(bit + 1);
  return numbers.length ? numbers : [0];
}

/** The flag word back from status numbers; [0] gives 0. */
export function statusFlags(numbers: readonly number[]): number {
  return numbers.reduce((flags, n) => (n > 0 ? flags | (1 << (n - 1)) : flags), 0);
}

/**
 * Sorts the entries into the staged, unstaged and conflicted groups. A path staged and changed
 * again appears in both the staged and the unstaged group; a conflicted path only among the
 * conflicts, since its index sides are not a change the user can stage piecemeal.
 */
export function groupStatus(entries: readonly FileStatus[]): WorkingCopyStatus {
  const status: WorkingCopyStatus = { staged: [], unstaged: [], conflicted: [] };
  for (const { path, statuses: numbers } of entries) {
    if (numbers.includes(CONFLICTED)) {
      status.conflicted.push({ path, kind: 'conflicted' });
      continue;
    }
    if (numbers.includes(IGNORED)) continue;
    const staged = numbers.find((n) => n in INDEX_KINDS);
    const unstaged = numbers.find((n) => n in WORKTREE_KINDS);
    if (staged !== undefined) status.staged.push({ path, kind: INDEX_KINDS[staged] });
    if (unstaged !== undefined) status.unstaged.push({ path, kind: WORKTREE_KINDS[unstaged] });
  }
  return status;
}

/** Number of paths with any change, each path counted once. */
export function changedPathCount(status: WorkingCopyStatus): number {
  const paths = new Set<string>();
  for (const group of [status.staged, status.unstaged, status.conflicted]) for (const c of group) paths.add(c.path);
  return paths.size;
}

/** One letter per kind, as the change lists show it beside the name. */
export const KIND_LETTER: Record<ChangeKind, string> = {
  added: 'A',
  modified: 'M',
  deleted: 'D',
  renamed: 'R',
  typechange: 'T',
  untracked: 'U',
  conflicted: '!',
};

/** The first line of a commit message, for one-line lists. */
export function commitSubject(message: string): string {
  const end = message.indexOf('\n');
  return end < 0 ? message : message.slice(0, end);
}
