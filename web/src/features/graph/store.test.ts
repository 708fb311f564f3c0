import { describe, expect, it } from 'vitest';
import { createGraphBackend } from '../../backend/graph';
import type { CommandName } from '../../backend/request';
import { fakeGraphInvoke } from './fakeInvoke';
import { createGraphStore, pathFromRoot } from './store';

const P = '/p/demo';

function setup(failures: Record<string, string> = {}) {
  const fake = fakeGraphInvoke(failures);
  let n = 0;
  const store = createGraphStore({ backend: createGraphBackend(fake.invoke), projPath: P, newKey: () => `k${++n}` });
  const sequence = () => fake.calls.map((c) => c.cmd);
  const clear = () => fake.calls.splice(0);
  return { fake, store, sequence, clear };
}

/** The graph as parent links, drawn and stored, for comparing the two. */
function drawnLinks(store: ReturnType<typeof setup>['store']) {
  return store
    .getState()
    .nodes.map((n) => `${n.data.parent_id}->${n.id}`)
    .sort();
}

describe('graph store command sequences', () => {
  it('an empty project gets the Root step: initial_nodes, initial_edges, create_initial_node "1"/"Root"', async () => {
    const { store, fake, sequence } = setup();
    await store.getState().load();
    expect(sequence()).toEqual([
      'initial_nodes',
      'initial_edges',
      'create_initial_node',
      'initial_nodes',
      'initial_edges',
    ]);
    expect(fake.calls[2].args).toEqual({ projPath: P, nodeId: '1', nodeName: 'Root' });
    const [root] = store.getState().nodes;
    expect(root).toMatchObject({ id: '1', type: 'initialNode', data: { label: 'Root', parent_id: '0' } });
    expect(store.getState().edges).toEqual([]);
  });

  it('add, insert between and delete send the exact calls, and the drawn graph equals the stored one', async () => {
    const { store, fake, sequence, clear } = setup();
    await store.getState().load();
    clear();

    const a = await store.getState().addChild('1');
    expect(fake.calls).toEqual([
      { cmd: 'create_functions', args: { projPath: P, fnId: 'k1', fnName: '' } },
      { cmd: 'create_nodes', args: { projPath: P, nodeId: 'k1', parentId: '1' } },
    ]);
    expect(a).toBe('2');
    const b = await store.getState().addChild(a!);
    clear();

    const mid = await store.getState().insertAbove(b!);
    expect(fake.calls).toEqual([
      { cmd: 'create_functions', args: { projPath: P, fnId: 'k3', fnName: '' } },
      { cmd: 'create_nodes', args: { projPath: P, nodeId: 'k3', parentId: a } },
      { cmd: 'update_node_parent_ids', args: { projPath: P, parentId: mid, changeIds: [b] } },
    ]);
    expect(
      store
        .getState()
        .edges.map((e) => e.id)
        .sort(),
    ).toEqual([`1->${a}`, `${a}->${mid}`, `${mid}->${b}`].sort());
    clear();

    expect(await store.getState().deleteNode(mid!)).toBe(true);
    expect(fake.calls).toEqual([
      { cmd: 'update_node_parent_ids', args: { projPath: P, parentId: a, changeIds: [b] } },
      { cmd: 'delete_nodes', args: { projPath: P, id: 'k3' } },
      { cmd: 'delete_functions', args: { projPath: P, id: 'k3' } },
    ]);
    expect(drawnLinks(store)).toEqual(fake.steps.map((s) => `${s.parent_id}->${s.id}`).sort());
    expect(fake.functions.map((f) => f.node_id)).toEqual(['1', 'k1', 'k2']);
    expect(sequence()).toHaveLength(3);
  });

  it('comment, test case, rename, bind and unbind: update_node_values by step id, update_fnnodes_by_id with fn_id a number', async () => {
    const { store, fake, clear } = setup();
    await store.getState().load();
    const id = (await store.getState().addChild('1'))!;
    const fnId = Number(store.getState().nodes.find((n) => n.id === id)!.data.fn_id);
    clear();
    const s = store.getState();
    await s.setComment(id, 'checks the cart');
    await s.setTestCasePath(id, 'shop > checkout');
    await s.rename(id, 'Open cart');
    await s.bind(id, {
      qualifiedName: 'shop > Cart > open',
      label: 'open',
      functionArguments: [{ name: 'x', value: '1' }],
    });
    await s.unbind(id);
    expect(fake.calls).toEqual([
      {
        cmd: 'update_node_values',
        args: { projPath: P, updateColumn: 'comment', updateValue: 'checks the cart', nodeId: id },
      },
      {
        cmd: 'update_node_values',
        args: { projPath: P, updateColumn: 'test_case_path', updateValue: 'shop > checkout', nodeId: id },
      },
      { cmd: 'update_fnnodes_by_id', args: { projPath: P, updatedParams: { label: 'Open cart', fn_id: fnId } } },
      {
        cmd: 'update_fnnodes_by_id',
        args: {
          projPath: P,
          updatedParams: {
            label: 'open',
            status: '1',
            file_path: 'shop > Cart > open',
            function_arguments: [{ name: 'x', value: '1' }],
            fn_id: fnId,
          },
        },
      },
      {
        cmd: 'update_fnnodes_by_id',
        args: { projPath: P, updatedParams: { status: '0', file_path: '', function_arguments: [], fn_id: fnId } },
      },
    ]);
    for (const c of fake.calls.filter((c) => c.cmd === 'update_fnnodes_by_id')) {
      expect(typeof (c.args.updatedParams as { fn_id: unknown }).fn_id).toBe('number');
    }
    expect(store.getState().nodes.find((n) => n.id === id)!.data).toMatchObject({
      comment: 'checks the cart',
      test_case_path: 'shop > checkout',
      label: 'open',
      status: '0',
      file_path: '',
    });
    expect(fake.functions.find((f) => f.id === fnId)).toMatchObject({ label: 'open', status: '0', file_path: '' });
  });
});

describe('graph store failures', () => {
  it.each([
    ['create_functions', 'Could not add a step: database is locked', ['create_functions']],
    [
      'create_nodes',
      'Could not add a step: no such table: test_step_nodes',
      ['create_functions', 'create_nodes', 'delete_functions'],
    ],
  ])('a refused %s draws nothing and shows the text', async (cmd, shown, sequence) => {
    const { store, fake, sequence: sent, clear } = setup();
    await store.getState().load();
    clear();
    fake.failures[cmd as CommandName] = shown.split(': ').slice(1).join(': ');
    expect(await store.getState().addChild('1')).toBeNull();
    expect(sent()).toEqual(sequence);
    expect(store.getState().nodes.map((n) => n.id)).toEqual(['1']);
    expect(fake.functions.map((f) => f.node_id)).toEqual(['1']);
    expect(store.getState().errors).toEqual([shown]);
  });

  it('a refused step change keeps the drawn value; deleting stops at the first refusal', async () => {
    const { store, fake, sequence, clear } = setup();
    await store.getState().load();
    const a = (await store.getState().addChild('1'))!;
    const b = (await store.getState().addChild(a))!;
    clear();
    Object.assign(fake.failures, {
      delete_nodes: 'disk I/O error',
      update_node_values: 'attempt to write a readonly database',
    });
    const broken = store;
    expect(await broken.getState().setComment(a, 'x')).toBe(false);
    expect(await broken.getState().deleteNode(a)).toBe(false);
    const state = broken.getState();
    expect(state.errors).toEqual([
      'Could not save the comment: attempt to write a readonly database',
      'Could not delete the step: disk I/O error',
    ]);
    expect(state.nodes.find((n) => n.id === a)!.data.comment).toBe('');
    // The children were moved (accepted), the step itself is still drawn (its removal was refused).
    expect(state.nodes.map((n) => n.id).sort()).toEqual(['1', a, b].sort());
    expect(state.nodes.find((n) => n.id === b)!.data.parent_id).toBe('1');
    expect(sequence()).toEqual(['update_node_values', 'update_node_parent_ids', 'delete_nodes']);
  });

  it.each([
    ['the root', '1', 'Could not delete the step: the root step cannot be deleted'],
    ['an unknown step', '99', 'Could not delete the step: step 99 is not in the graph'],
  ])('deleting %s is refused before any call', async (_name, id, shown) => {
    const { store, sequence, clear } = setup();
    await store.getState().load();
    clear();
    expect(await store.getState().deleteNode(id)).toBe(false);
    expect(sequence()).toEqual([]);
    expect(store.getState().errors).toEqual([shown]);
  });

  it('a load failure shows the text and draws no graph', async () => {
    const { store } = setup({ initial_nodes: 'unable to open database file: /p/demo\\./database.db' });
    await store.getState().load();
    expect(store.getState()).toMatchObject({
      phase: 'failed',
      nodes: [],
      errors: ['Could not load the graph: unable to open database file: /p/demo\\./database.db'],
    });
  });

  it('operations started together run in order', async () => {
    const { store, fake } = setup();
    await store.getState().load();
    const s = store.getState();
    const [a, b, c] = await Promise.all([s.addChild('1'), s.addChild('1'), s.addChild('1')]);
    expect([a, b, c]).toEqual(['2', '3', '4']);
    expect(fake.calls.filter((x) => x.cmd === 'create_nodes').map((x) => x.args.nodeId)).toEqual(['k1', 'k2', 'k3']);
    expect(store.getState().pending).toBe(0);
  });
});

describe('paths through the graph', () => {
  it('lists the steps from the root down', async () => {
    const { store } = setup();
    await store.getState().load();
    const a = (await store.getState().addChild('1'))!;
    const b = (await store.getState().addChild(a))!;
    await store.getState().addChild('1');
    expect(pathFromRoot(store.getState().nodes, b).map((n) => n.id)).toEqual(['1', a, b]);
    expect(pathFromRoot(store.getState().nodes, '404')).toEqual([]);
  });
});
