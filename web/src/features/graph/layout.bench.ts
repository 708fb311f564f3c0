// On demand: `npx vitest bench --run src/features/graph`. A 5,000-step graph read through the
// store and laid out, against the layout library's own tree layout of the same tree as the peer.
import { stratify, tree } from 'd3-hierarchy';
import { bench, describe } from 'vitest';
import { createGraphBackend } from '../../backend/graph';
import { fakeGraphInvoke, randomTree, seedTree } from './fakeInvoke';
import { layoutTree } from './layout';
import { createGraphStore } from './store';

const SIZE = 5000;
const items = randomTree(SIZE);
const fake = fakeGraphInvoke();
seedTree(fake, items);

describe(`${SIZE}-step graph (goal: well under 1 s)`, () => {
  bench('load through the store and lay out', async () => {
    const store = createGraphStore({ backend: createGraphBackend(fake.invoke), projPath: '/bench' });
    await store.getState().load();
    const nodes = store.getState().nodes;
    layoutTree(nodes.map((n) => ({ id: n.id, parentId: n.data.parent_id })));
  });

  bench('peer: d3-hierarchy tree layout alone', () => {
    const root = stratify<{ id: string; parentId: string }>()
      .id((d) => d.id)
      .parentId((d) => (d.id === '1' ? null : d.parentId))(items);
    tree<{ id: string; parentId: string }>().nodeSize([232, 120])(root);
  });
});
