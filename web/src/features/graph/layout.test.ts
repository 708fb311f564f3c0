import { describe, expect, it } from 'vitest';
import { randomTree } from './fakeInvoke';
import { layoutTree, NODE_HEIGHT, NODE_WIDTH } from './layout';

function overlaps(a: { x: number; y: number }, b: { x: number; y: number }): boolean {
  return Math.abs(a.x - b.x) < NODE_WIDTH && Math.abs(a.y - b.y) < NODE_HEIGHT;
}

describe('tree layout', () => {
  it('places 1,000 steps with no two overlapping and every child below its parent', () => {
    const items = randomTree(1000);
    const at = layoutTree(items);
    expect(at.size).toBe(1000);
    const placed = items.map((i) => at.get(i.id)!);
    for (let i = 0; i < placed.length; i++) {
      for (let j = i + 1; j < placed.length; j++) {
        if (overlaps(placed[i], placed[j])) throw new Error(`steps ${items[i].id} and ${items[j].id} overlap`);
      }
    }
    for (const item of items.slice(1)) expect(at.get(item.id)!.y).toBeGreaterThan(at.get(item.parentId)!.y);
    expect(at.get('1')).toEqual({ x: -NODE_WIDTH / 2, y: 0 });
  });

  it.each([
    ['no steps', [], 0],
    [
      'a stray step whose parent is gone',
      [
        { id: '1', parentId: '0' },
        { id: '5', parentId: '4' },
      ],
      2,
    ],
    [
      'a loop of parents',
      [
        { id: '1', parentId: '0' },
        { id: '2', parentId: '3' },
        { id: '3', parentId: '2' },
      ],
      3,
    ],
    ['a step that is its own parent', [{ id: '1', parentId: '1' }], 1],
  ])('draws every step of %s', (_name, items, count) => {
    const at = layoutTree(items);
    expect(at.size).toBe(count);
    const placed = [...at.values()];
    for (let i = 0; i < placed.length; i++)
      for (let j = i + 1; j < placed.length; j++) expect(overlaps(placed[i], placed[j])).toBe(false);
  });
});
