// The graph wrappers and store against the real back end: kestrafin-headless on a fresh project
// folder. Skipped when the driver has not been built (ctest passes its path).
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createGraphStore } from '../features/graph/store';
import { HeadlessDriver } from '../formats/steps/headless.testdata';
import { createGraphBackend, type InvokeFn } from './graph';

const driver = process.env.KESTRAFIN_HEADLESS ?? resolve(__dirname, '../../../build/tools/headless/kestrafin-headless');

function startDriver(): { invoke: InvokeFn; sent: string[]; stop: () => Promise<void> } {
  const headless = new HeadlessDriver(driver);
  const sent: string[] = [];
  const invoke: InvokeFn = (cmd, args) => {
    sent.push(JSON.stringify({ cmd, args }));
    return headless.invoke(cmd, args);
  };
  return { invoke, sent, stop: () => headless.close() };
}

describe.skipIf(!existsSync(driver))('graph commands against the back end', () => {
  let folder = '';
  let session: ReturnType<typeof startDriver>;
  beforeAll(() => {
    folder = mkdtempSync(join(tmpdir(), 'kestrafin-graph-'));
    session = startDriver();
  });
  afterAll(async () => {
    await session.stop();
    rmSync(folder, { recursive: true, force: true });
  });

  it('builds, edits and reloads a graph: what the store draws is what the back end stored', async () => {
    const backend = createGraphBackend(session.invoke);
    const store = createGraphStore({ backend, projPath: folder });
    await store.getState().load();
    expect(store.getState().nodes).toMatchObject([
      { id: '1', type: 'initialNode', data: { label: 'Root', parent_id: '0', fn_id: '1' } },
    ]);

    const s = store.getState();
    const a = (await s.addChild('1'))!;
    const b = (await s.addChild(a))!;
    const c = (await s.addChild(b))!;
    const mid = (await s.insertAbove(c))!;
    expect(await s.deleteNode(b)).toBe(true);
    expect(await s.setComment(a, 'logs in')).toBe(true);
    expect(
      await s.bind(mid, {
        qualifiedName: 'login > LoginPage > Sign in',
        label: 'Sign in',
        functionArguments: [{ name: 'user' }],
      }),
    ).toBe(true);
    expect(store.getState().errors).toEqual([]);

    const reloaded = createGraphStore({ backend, projPath: folder });
    await reloaded.getState().load();
    const shape = (nodes: typeof s.nodes) =>
      nodes
        .map((n) => ({ ...n.data, function_arguments: JSON.stringify(n.data.function_arguments) }))
        .sort((x, y) => Number(x.id) - Number(y.id));
    expect(shape(reloaded.getState().nodes)).toEqual(shape(store.getState().nodes));
    expect(
      reloaded
        .getState()
        .edges.map((e) => e.id)
        .sort(),
    ).toEqual(
      store
        .getState()
        .edges.map((e) => e.id)
        .sort(),
    );
    expect(reloaded.getState().nodes.find((n) => n.id === c)!.data.parent_id).toBe(mid);
    expect(reloaded.getState().nodes.find((n) => n.id === mid)!.data).toMatchObject({
      status: '1',
      file_path: 'login > LoginPage > Sign in',
      label: 'Sign in',
    });
    expect(session.sent.filter((line) => line.includes('update_fnnodes_by_id'))[0]).toContain('"fn_id":');
  });

  it('passes the back end failure texts on', async () => {
    const backend = createGraphBackend(session.invoke);
    const missing = join(folder, 'no', 'such', 'folder');
    await expect(backend.initialNodes(missing)).rejects.toThrow(/unable to open database file/);
    await expect(backend.createFunction(folder, '1', 'again')).rejects.toThrow(/UNIQUE constraint failed/);
    expect(
      await backend.candidateFunctions(folder, { testSteps: [], syntaxPatterns: {}, testCaseType: 'web' }),
    ).toEqual([]);
  });
});
