// Automatic layout of the step tree. The back end stores no positions (every node comes back at
// 0, 0), so the view places the tree itself: a tidy tree layout, top to bottom, in linear time.
// Steps whose parent is not shown (the root, and any stray step) hang under an invisible top so
// that a broken graph is still drawn whole.
import { stratify, tree } from 'd3-hierarchy';

export const NODE_WIDTH = 200;
export const NODE_HEIGHT = 64;
const GAP_X = 32;
const GAP_Y = 56;

export interface LayoutInput {
  id: string;
  parentId: string;
}

export interface Position {
  x: number;
  y: number;
}

const TOP = '\u0000top';

/** Top-left corners of nodes of NODE_WIDTH x NODE_HEIGHT, none overlapping, children below parents. */
export function layoutTree(items: LayoutInput[]): Map<string, Position> {
  const positions = new Map<string, Position>();
  if (items.length === 0) return positions;
  const ids = new Set(items.map((i) => i.id));
  const rows = [
    { id: TOP, parentId: '' },
    ...items.map((i) => ({ id: i.id, parentId: ids.has(i.parentId) && i.parentId !== i.id ? i.parentId : TOP })),
  ];
  const root = stratify<LayoutInput>()
    .id((d) => d.id)
    .parentId((d) => (d.id === TOP ? null : d.parentId))(breakCycles(rows));
  tree<LayoutInput>()
    .nodeSize([NODE_WIDTH + GAP_X, NODE_HEIGHT + GAP_Y])
    .separation(() => 1)(root);
  for (const n of root.descendants()) {
    if (n.id === TOP) continue;
    positions.set(n.id!, { x: (n.x ?? 0) - NODE_WIDTH / 2, y: (n.y ?? 0) - (NODE_HEIGHT + GAP_Y) });
  }
  return positions;
}

/** A parent chain that loops back (a damaged database) is cut where it closes, under the top. */
function breakCycles(rows: LayoutInput[]): LayoutInput[] {
  const parentOf = new Map(rows.map((r) => [r.id, r.parentId]));
  const state = new Map<string, 'open' | 'done'>();
  for (const row of rows) {
    const chain: string[] = [];
    let id: string | undefined = row.id;
    while (id !== undefined && id !== TOP && !state.has(id)) {
      state.set(id, 'open');
      chain.push(id);
      id = parentOf.get(id);
    }
    if (id !== undefined && state.get(id) === 'open') parentOf.set(id, TOP);
    for (const c of chain) state.set(c, 'done');
  }
  return rows.map((r) => ({ id: r.id, parentId: parentOf.get(r.id) ?? TOP }));
}
