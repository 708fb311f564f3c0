// The rows a tree shows: its nodes in order, descending only into expanded folders. Pure, so
// a tree of any size costs only the rows that are open, and the window of rows drawn is
// worked out from the scroll position alone.

export interface TreeAccess<T> {
  id(node: T): string;
  label(node: T): string;
  /** A folder's entries; undefined for a leaf. */
  children(node: T): readonly T[] | undefined;
}

export interface TreeRow<T> {
  node: T;
  id: string;
  level: number;
  /** The row of the folder holding this one, -1 at the top. */
  parent: number;
  /** Place among its siblings, from 1, and their count (for screen readers). */
  position: number;
  siblings: number;
  folder: boolean;
  expanded: boolean;
}

export function visibleRows<T>(
  roots: readonly T[],
  expanded: ReadonlySet<string>,
  access: TreeAccess<T>,
): TreeRow<T>[] {
  const rows: TreeRow<T>[] = [];
  // An explicit stack: a deep tree must not grow the call stack.
  const stack: { nodes: readonly T[]; next: number; level: number; parent: number }[] = [
    { nodes: roots, next: 0, level: 1, parent: -1 },
  ];
  while (stack.length > 0) {
    const frame = stack[stack.length - 1];
    if (frame.next >= frame.nodes.length) {
      stack.pop();
      continue;
    }
    const position = frame.next++;
    const node = frame.nodes[position];
    const id = access.id(node);
    const children = access.children(node);
    const open = children !== undefined && expanded.has(id);
    rows.push({
      node,
      id,
      level: frame.level,
      parent: frame.parent,
      position: position + 1,
      siblings: frame.nodes.length,
      folder: children !== undefined,
      expanded: open,
    });
    if (open && children.length > 0) {
      stack.push({ nodes: children, next: 0, level: frame.level + 1, parent: rows.length - 1 });
    }
  }
  return rows;
}

/** The rows to draw for a scroll position: the visible ones and a few either side. */
export function rowWindow(
  count: number,
  rowHeight: number,
  scrollTop: number,
  viewportHeight: number,
  overscan = 8,
): { first: number; last: number } {
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - overscan);
  const last = Math.min(count, Math.ceil((scrollTop + viewportHeight) / rowHeight) + overscan);
  return { first, last: Math.max(first, last) };
}

/** The scroll position that shows row `index` whole, moving as little as possible. */
export function scrollToShow(index: number, rowHeight: number, scrollTop: number, viewportHeight: number): number {
  const top = index * rowHeight;
  if (top < scrollTop) return top;
  if (top + rowHeight > scrollTop + viewportHeight) return Math.max(0, top + rowHeight - viewportHeight);
  return scrollTop;
}

/**
 * The row whose label starts with the typed text (ignoring case), searching on from `from`
 * and wrapping; -1 when none does. A single letter moves past the current row.
 */
export function typeAheadMatch<T>(
  rows: readonly TreeRow<T>[],
  access: TreeAccess<T>,
  typed: string,
  from: number,
): number {
  let text = typed.toLowerCase();
  if (!text || rows.length === 0) return -1;
  // The same letter pressed again and again walks through the rows starting with it.
  if ([...text].every((letter) => letter === text[0])) text = text[0];
  const start = text.length === 1 ? from + 1 : from;
  for (let step = 0; step < rows.length; step++) {
    const index = (((start + step) % rows.length) + rows.length) % rows.length;
    if (access.label(rows[index].node).toLowerCase().startsWith(text)) return index;
  }
  return -1;
}
