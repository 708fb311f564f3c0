import { describe, expect, it } from 'vitest';
import {
  functionChangeUpdates,
  functionChanges,
  nodesOfPage,
  pageDeletedUpdates,
  pagePathOf,
  pageRenamedUpdates,
  withRename,
  type BoundNode,
} from './graphPlan';

function node(id: number, file_path: string, extra: Partial<BoundNode> = {}): BoundNode {
  return {
    id,
    node_id: `n${id}`,
    label: file_path.split(' > ').pop() ?? '',
    file_path,
    function_arguments: [],
    ...extra,
  };
}

// What the back end's prefix lookup answers for "login": its own nodes and those of lookalikes.
const FOUND = [
  node(1, 'login > signIn'),
  node(2, 'login_old > signIn'),
  node(3, 'login > sub > helper'),
  node(4, 'LOGIN > other'),
  node(5, 'login > signOut'),
];

describe('the nodes of a page', () => {
  it.each([
    ['page/login.page.zelt', 'login'],
    ['page/auth/Login.component.zelt', 'auth > Login'],
    ['page/m/Menu.mpage.zelt', 'm > Menu'],
  ])('%s is the page %s', (path, pagePath) => {
    expect(pagePathOf(path)).toBe(pagePath);
  });

  it('keeps only the functions of the page itself', () => {
    expect(nodesOfPage(FOUND, 'login').map((n) => n.id)).toEqual([1, 5]);
  });

  it('unbinds them when the page is deleted, and clears their test cases', () => {
    expect(pageDeletedUpdates(FOUND, 'login')).toEqual([
      { fnId: 1, changes: { status: '0', file_path: '', function_arguments: [] }, clearTestCaseOf: 'n1' },
      { fnId: 5, changes: { status: '0', file_path: '', function_arguments: [] }, clearTestCaseOf: 'n5' },
    ]);
  });

  it('moves them to the new name of the page', () => {
    expect(pageRenamedUpdates(FOUND, 'login', 'auth > SignIn')).toEqual([
      { fnId: 1, changes: { file_path: 'auth > SignIn > signIn' } },
      { fnId: 5, changes: { file_path: 'auth > SignIn > signOut' } },
    ]);
    expect(pageRenamedUpdates(FOUND, 'login', 'login')).toEqual([]);
  });
});

describe('changed functions', () => {
  const text = (name: string) => ({ name, type: 'text' });
  const before = [
    { name: 'signIn', params: [text('user'), text('secret')] },
    { name: 'signOut', params: [] },
    { name: 'stay', params: [] },
  ];

  it.each<[string, { name: string; params: { name: string; type: string }[] }[], Record<string, string>, unknown[]]>([
    ['nothing changed', before, {}, []],
    [
      'a rename',
      [{ ...before[0], name: 'logIn' }, before[1], before[2]],
      { signIn: 'logIn' },
      [{ kind: 'changed', name: 'signIn', newName: 'logIn', params: before[0].params }],
    ],
    ['a deletion', [before[0], before[2]], {}, [{ kind: 'deleted', name: 'signOut' }]],
    [
      'new parameters',
      [{ name: 'signIn', params: [text('user')] }, before[1], before[2]],
      {},
      [{ kind: 'changed', name: 'signIn', newName: 'signIn', params: [text('user')] }],
    ],
    [
      'renamed and a new one took the old name',
      [before[1], before[2], { name: 'x', params: [] }],
      { signIn: 'gone' },
      [{ kind: 'deleted', name: 'signIn' }],
    ],
  ])('%s', (_name, after, renames, expected) => {
    expect(functionChanges(before, after, renames)).toEqual(expected);
  });

  it('renames bound nodes, keeps arguments by name and shows the new name where the old one was shown', () => {
    const bound = [
      node(7, 'login > signIn', {
        function_arguments: [
          { name: 'user', value: 'ann' },
          { name: 'secret', value: 's' },
        ],
      }),
      node(8, 'login > signIn', { label: 'My sign-in' }),
    ];
    const updates = functionChangeUpdates(bound, 'login', {
      kind: 'changed',
      name: 'signIn',
      newName: 'logIn',
      params: [text('user'), text('otp')],
    });
    expect(updates).toEqual([
      {
        fnId: 7,
        changes: {
          file_path: 'login > logIn',
          label: 'logIn',
          function_arguments: [
            { name: 'user', value: 'ann' },
            { name: 'otp', type: 'text', value: '' },
          ],
        },
      },
      {
        fnId: 8,
        changes: {
          file_path: 'login > logIn',
          function_arguments: [
            { name: 'user', type: 'text', value: '' },
            { name: 'otp', type: 'text', value: '' },
          ],
        },
      },
    ]);
  });

  it.each([
    [{}, 'a', 'b', { a: 'b' }],
    [{ a: 'b' }, 'b', 'c', { a: 'c' }],
    [{ a: 'b' }, 'b', 'a', {}],
  ])('rename chain %j + %s → %s', (start, from, to, expected) => {
    expect(withRename(start, from, to)).toEqual(expected);
  });
});
