// @vitest-environment happy-dom
// On demand (npm run bench): opening a folder of 10,000 entries in a project of 100,000. The
// tree works out the open rows and draws the ones in view; the peer, measured in the same run,
// is React drawing the same 10,000 names as plain rows (what a tree drawing every row does).
// The window's own figures (paint and scroll frames in the real program) come from
// tests/web/tree_bench.cpp.
import { act, cleanup, render } from '@testing-library/react';
import { createElement } from 'react';
import { bench, describe } from 'vitest';
import { TreeView } from './TreeView';
import { visibleRows, type TreeAccess } from './treeRows';

interface Entry {
  name: string;
  children?: Entry[];
}

const access: TreeAccess<Entry> = { id: (e) => e.name, label: (e) => e.name, children: (e) => e.children };
const big: Entry = { name: 'big', children: Array.from({ length: 10_000 }, (_, i) => ({ name: `big/case${i}` })) };
const suites: Entry[] = Array.from({ length: 90 }, (_, s) => ({
  name: `suite${s}`,
  children: Array.from({ length: 1000 }, (_, i) => ({ name: `suite${s}/case${i}` })),
}));
const roots = [big, ...suites];
const closed = new Set<string>();
const open = new Set(['big']);

describe('open a 10,000-entry folder of a 100,000-entry project', () => {
  bench('work out the open rows', () => {
    visibleRows(roots, open, access);
  });

  bench('draw the tree, then open the folder', async () => {
    const tree = (expanded: ReadonlySet<string>) =>
      createElement(TreeView<Entry>, { roots, access, expanded, onToggle: () => undefined, label: 'Files' });
    let view: ReturnType<typeof render> | undefined;
    await act(async () => {
      view = render(tree(closed));
    });
    await act(async () => view!.rerender(tree(open)));
    cleanup();
  });

  bench('peer: React draws the 10,000 names as plain rows', async () => {
    await act(async () => {
      render(
        createElement(
          'div',
          null,
          big.children!.map((entry) => createElement('div', { key: entry.name }, entry.name)),
        ),
      );
    });
    cleanup();
  });
});
