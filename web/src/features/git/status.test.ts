import { describe, expect, it } from 'vitest';
import { changedPathCount, groupStatus, statusFlags, statusNumbers } from './status';

describe('status numbers', () => {
  it.each([
    [0, [0]],
    [1, [1]], // index new
    [1 << 1, [2]],
    [(1 << 1) | (1 << 8), [2, 9]], // staged, then changed again
    [1 << 7, [8]], // untracked
    [1 << 15, [16]], // conflicted
    [(1 << 0) | (1 << 3) | (1 << 11), [1, 4, 12]],
  ])('flags %i read as %j and back', (flags, numbers) => {
    expect(statusNumbers(flags)).toEqual(numbers);
    expect(statusFlags(numbers)).toBe(flags);
  });
});

describe('grouping of the status list', () => {
  it.each([
    ['staged and changed again', [2, 9], [['modified']], [['modified']], 0],
    ['untracked', [8], [], [['untracked']], 0],
    ['staged new file', [1], [['added']], [], 0],
    ['conflicted only among conflicts', [2, 9, 16], [], [], 1],
    ['deleted on disk', [10], [], [['deleted']], 0],
    ['staged rename', [4], [['renamed']], [], 0],
    ['renamed in the working tree', [12], [], [['renamed']], 0],
    ['type change both sides', [5, 11], [['typechange']], [['typechange']], 0],
    ['unchanged', [0], [], [], 0],
    ['ignored', [15], [], [], 0],
  ])('%s', (_name, numbers, staged, unstaged, conflicts) => {
    const status = groupStatus([{ path: 'dir/a b.txt', statuses: numbers }]);
    expect(status.staged.map((c) => [c.kind])).toEqual(staged);
    expect(status.unstaged.map((c) => [c.kind])).toEqual(unstaged);
    expect(status.conflicted).toHaveLength(conflicts);
    for (const change of [...status.staged, ...status.unstaged, ...status.conflicted]) {
      expect(change.path).toBe('dir/a b.txt');
    }
  });

  it('keeps the back end order and counts each path once', () => {
    const status = groupStatus([
      { path: 'b', statuses: [2, 9] },
      { path: 'a', statuses: [8] },
      { path: 'c', statuses: [1] },
    ]);
    expect(status.unstaged.map((c) => c.path)).toEqual(['b', 'a']);
    expect(status.staged.map((c) => c.path)).toEqual(['b', 'c']);
    expect(changedPathCount(status)).toBe(3);
  });
});
