import { describe, expect, it } from 'vitest';
import { conflictCount, resolveAll } from './conflicts';

const merged = [
  'top',
  '<<<<<<< HEAD',
  'mine',
  '=======',
  'theirs 1',
  'theirs 2',
  '>>>>>>> origin/main',
  'end',
  '',
].join('\n');
const diff3 = ['<<<<<<< ours', 'a', '||||||| base', 'o', '=======', 'b', '>>>>>>> theirs'].join('\r\n');

describe('conflict markers', () => {
  it.each([
    [merged, 'ours', 'top\nmine\nend\n'],
    [merged, 'theirs', 'top\ntheirs 1\ntheirs 2\nend\n'],
    [merged, 'both', 'top\nmine\ntheirs 1\ntheirs 2\nend\n'],
    [diff3, 'ours', 'a\r'],
    [diff3, 'theirs', 'b\r'],
    ['no markers\n', 'ours', 'no markers\n'],
    ['<<<<<<< HEAD\nleft open\n=======\n', 'theirs', '<<<<<<< HEAD\nleft open\n=======\n'],
    ['a\n<<<<<<< HEAD\n=======\nnew\n>>>>>>> x\nb\n<<<<<<< HEAD\nold\n=======\n>>>>>>> x', 'theirs', 'a\nnew\nb'],
  ] as const)('%#: %s resolved as %s', (text, resolution, expected) => {
    expect(resolveAll(text, resolution)).toBe(expected);
    expect(conflictCount(expected)).toBe(text.includes('left open') ? 1 : 0);
  });

  it('counts the blocks', () => {
    expect(conflictCount(merged + merged)).toBe(2);
    expect(conflictCount('<<<<<<<< eight is no marker')).toBe(0);
  });
});
