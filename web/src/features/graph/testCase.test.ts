import { describe, expect, it } from 'vitest';
import { createGraphBackend, type GraphNode } from '../../backend/graph';
import { fakeGraphInvoke } from './fakeInvoke';
import { createGraphStore } from './store';
import { storedTestCasePath, testCaseFileOf, testCaseNameProblem, testCaseOfPath } from './testCase';

const node = (id: string, parent: string, data: Partial<GraphNode['data']> = {}): GraphNode => ({
  id,
  type: parent === '0' ? 'initialNode' : 'customNode',
  data: {
    id,
    label: '',
    fn_id: id,
    node_id: `k${id}`,
    parent_id: parent,
    status: '0',
    file_path: '',
    function_arguments: [],
    test_case_path: '',
    comment: '',
    ...data,
  },
});

const path = [
  node('1', '0', { label: 'Root', status: '1' }),
  node('2', '1', {
    label: 'signIn',
    status: '1',
    file_path: 'auth > login > signIn',
    function_arguments: [
      { name: 'user', type: 'text', value: 'ann' },
      { name: 'password', type: 'text', value: '::secret::' },
    ],
  }),
  node('3', '2', { label: 'Pay' }),
  node('4', '3', { label: 'open', status: '1', file_path: 'cart > open' }),
];

describe('a test case from a path through the graph', () => {
  it('calls each bound function with its stored arguments and notes the unbound steps', () => {
    const text = testCaseOfPath(path, 'web');
    expect(text).toContain('>>summary: signIn → Pay → open\n');
    expect(text.slice(text.indexOf('__'))).toBe(
      '__auth > login > signIn__ (([[ann]], ::secret::)) \n# Pay: not bound to a function \n__cart > open__ \n\n',
    );
  });

  it.each([
    ['checkout/buy socks.web.tc.zelt', 'checkout > buy socks.web.tc.zelt', 'test/checkout/buy socks.web.tc.zelt'],
    ['smoke.web.tc.zelt', 'smoke.web.tc.zelt', 'test/smoke.web.tc.zelt'],
  ])('%s is stored as %s and found again at %s', (below, stored, file) => {
    expect(storedTestCasePath(below)).toBe(stored);
    expect(testCaseFileOf(stored)).toBe(file);
  });

  it.each([
    ['smoke', null],
    ['checkout/smoke', null],
    ['', 'Enter a name.'],
    ['../outside', 'A name holds'],
    ['a//b', 'A name holds'],
    ['what?', 'A name holds'],
  ])('the name %j: %s', (name, problem) => {
    const found = testCaseNameProblem(name);
    if (problem === null) expect(found).toBeNull();
    else expect(found).toContain(problem);
  });

  it('stores the written test case on the step, and stores nothing when the file was not written', async () => {
    const fake = fakeGraphInvoke();
    const written: string[] = [];
    let refuse = false;
    const store = createGraphStore({
      backend: createGraphBackend(fake.invoke),
      projPath: '/p',
      newKey: () => 'k9',
      writeTestCase: async (steps, name) => {
        if (refuse) throw new Error('disk full');
        written.push(`${steps.map((s) => s.id).join('/')}:${name}`);
        return `${name}.web.tc.zelt`;
      },
    });
    await store.getState().load();
    const id = (await store.getState().addChild('1'))!;
    fake.calls.splice(0);
    expect(await store.getState().generateTestCase(id, 'smoke', 'web')).toBe('smoke.web.tc.zelt');
    expect(written).toEqual([`1/${id}:smoke`]);
    expect(fake.calls).toEqual([
      {
        cmd: 'update_node_values',
        args: { projPath: '/p', updateColumn: 'test_case_path', updateValue: 'smoke.web.tc.zelt', nodeId: id },
      },
    ]);
    expect(store.getState().nodes.find((n) => n.id === id)?.data.test_case_path).toBe('smoke.web.tc.zelt');
    refuse = true;
    fake.calls.splice(0);
    expect(await store.getState().generateTestCase(id, 'again', 'web')).toBeNull();
    expect(fake.calls).toEqual([]);
    expect(store.getState().errors).toEqual(['Could not write the test case: disk full']);
  });
});
