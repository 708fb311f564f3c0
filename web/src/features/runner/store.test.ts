import { describe, expect, it } from 'vitest';
import { FakeHost } from './fakeHost';
import { createRunnerStore } from './store';

describe('runner store', () => {
  it('keeps several runs, their views and their logs, and stops one', async () => {
    const host = new FakeHost();
    const store = createRunnerStore(host);
    const first = await store
      .getState()
      .run({ projectFolder: '/p', target: { kind: 'test', path: 'test/a.web.tc.zelt' } });
    const second = await store
      .getState()
      .run({ projectFolder: '/p', target: { kind: 'suite', path: 'test-suite/s.suite.zelt' } });
    expect(store.getState().runs.map((view) => [view.title, view.status])).toEqual([
      ['s', 'running'],
      ['a', 'running'],
    ]);
    expect(store.getState().selectedRun).toBe(second);

    const { handlers } = host.spawned[0];
    handlers.line('[[t]] a::[START]', 'stdout');
    handlers.line('[[t]] a::[FAIL] expected title', 'stdout');
    handlers.close(1);
    const view = store.getState().runs.find((item) => item.id === first)!;
    expect(view.status).toBe('failed');
    expect(view.counters).toEqual({ passed: 0, failed: 1, completed: 1, total: 1 });
    expect(view.entries[0]).toMatchObject({ name: 'a', status: '[FAIL]', detail: 'expected title' });
    expect(store.getState().logLines(first, 1, 5)).toEqual(['[[t]] a::[FAIL] expected title']);

    await store.getState().stop(second);
    expect(host.stopped).toEqual([host.spawned[1].pid]);
    expect(store.getState().runs.find((item) => item.id === second)!.status).toBe('stopped');
    store.getState().clearFinished();
    expect(store.getState().runs).toEqual([]);
  });

  it('shows the dependency check as it goes', async () => {
    const host = new FakeHost();
    host.expected = null;
    const store = createRunnerStore(host);
    await store.getState().checkDependencies();
    expect(store.getState().dependencies.status).toBe('Unable to fetch stable version');
  });
});
