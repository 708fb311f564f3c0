import { describe, expect, it } from 'vitest';
import type { FileNode } from '../../records';
import {
  editableName,
  entriesOf,
  moveOutcome,
  movedPath,
  newFileTypes,
  newFolderOutcome,
  renameOutcome,
  type TreeRoot,
} from './treeModel';

const file = (path: string): FileNode => ({ name: path.split('/').pop()!, path, type: '' });
const folder = (path: string, links: FileNode[] = []): FileNode => ({ ...file(path), type: 'DIR', links });

const login = file('/p/test/login.web.tc.zelt');
const checkout = folder('/p/test/checkout', [file('/p/test/checkout/Pay.web.tc.zelt')]);
const nested = folder('/p/test/checkout/cards', []);
checkout.links!.push(nested);
const roots: TreeRoot[] = [{ dir: '/p/test', heading: 'test', nodes: [checkout, login] }];

describe('rename', () => {
  it.each([
    ['signin', login, '/p/test/signin.web.tc.zelt'],
    ['signin.web.tc.zelt', login, '/p/test/signin.web.tc.zelt'],
    ['Login', login, '/p/test/Login.web.tc.zelt'],
    ['login', login, login.path],
    ['orders', checkout, '/p/test/orders'],
  ])('%s for %s becomes %s', (typed, node, path) => {
    expect(renameOutcome(node, typed, roots[0].nodes)).toEqual({ ok: true, path });
  });

  it.each([
    ['Checkout', folder('/p/test/orders'), '“checkout” exists already in this folder.'],
    ['Login.web.tc.zelt', file('/p/test/other.web.tc.zelt'), '“login.web.tc.zelt” exists already in this folder.'],
    ['', login, 'Enter a name for the file.'],
    ['   ', checkout, 'Enter a name for the folder.'],
    ['a/b', login, 'A name cannot hold folders: leave out / and \\.'],
    ['what?', login, 'A name cannot hold ? < > | * : or " (Windows does not allow them).'],
    ['snapshots', checkout, '“snapshots” is kept for test images and self-healing data; choose another name.'],
    ['__images_x', checkout, '“__images_x” is kept for test images and self-healing data; choose another name.'],
  ])('%s for %s is refused: %s', (typed, node, message) => {
    expect(renameOutcome(node, typed, [...roots[0].nodes, file('/p/test/other.web.tc.zelt')])).toEqual({
      ok: false,
      message,
    });
  });

  it('edits the name without the type suffix', () => {
    expect([editableName(login), editableName(checkout), editableName(file('/p/x/notes.txt'))]).toEqual([
      'login',
      'checkout',
      'notes.txt',
    ]);
  });
});

describe('move', () => {
  it.each([
    ['a file into a folder', login, '/p/test/checkout', { ok: true, path: '/p/test/checkout/login.web.tc.zelt' }],
    ['a folder into a sibling folder', nested, '/p/test', { ok: true, path: '/p/test/cards' }],
    ['into the folder it is in: nothing to do', login, '/p/test', { ok: true, path: login.path }],
    [
      'a folder into itself',
      checkout,
      '/p/test/checkout',
      { ok: false, message: 'A folder cannot be moved into itself.' },
    ],
    [
      'a folder into its own subfolder',
      checkout,
      '/p/test/checkout/cards',
      { ok: false, message: 'A folder cannot be moved into itself.' },
    ],
    [
      'out of its section folder',
      login,
      '/p/page',
      { ok: false, message: 'Entries move only within their own section folder.' },
    ],
  ])('%s', (_, node, target, outcome) => {
    expect(moveOutcome(node, target, '/p/test', entriesOf(roots, target))).toEqual(outcome);
  });

  it('refuses a name taken in the target, whatever its letter case', () => {
    const pay = file('/p/test/pay.web.tc.zelt');
    expect(moveOutcome(pay, '/p/test/checkout', '/p/test', entriesOf(roots, '/p/test/checkout'))).toEqual({
      ok: false,
      message: '“Pay.web.tc.zelt” exists already in this folder.',
    });
  });

  it('finds the entries of a folder at any depth, and the paths below a moved folder', () => {
    expect(entriesOf(roots, '/p/test/checkout/cards')).toEqual([]);
    expect(entriesOf(roots, '/p/test/checkout').map((node) => node.name)).toEqual(['Pay.web.tc.zelt', 'cards']);
    expect(entriesOf(roots, '/p/elsewhere')).toEqual([]);
    expect(movedPath('/p/test/checkout/cards/a', '/p/test/checkout', '/p/test/orders')).toBe('/p/test/orders/cards/a');
    expect(movedPath('/p/test/checkout2/a', '/p/test/checkout', '/p/test/orders')).toBe('/p/test/checkout2/a');
  });
});

describe('new entries', () => {
  it.each([
    ['cards', { ok: false, message: '“cards” exists already in this folder.' }],
    ['wallet', { ok: true, path: '/p/test/checkout/wallet' }],
    [
      'qv__autoheal',
      { ok: false, message: '“qv__autoheal” is kept for test images and self-healing data; choose another name.' },
    ],
  ])('a new folder %s in checkout', (typed, outcome) => {
    expect(newFolderOutcome('/p/test/checkout', typed, entriesOf(roots, '/p/test/checkout'))).toEqual(outcome);
  });

  it.each([
    [
      'test',
      ['WEB_TEST_CASE', 'API_TEST_CASE', 'MOBILE_TEST_CASE', 'TEST_CASE'],
      ['WEB_TEST_CASE', 'API_TEST_CASE', 'MOBILE_TEST_CASE'],
    ],
    ['data-store', ['DATABASE', 'CSV_DATA', 'DATABASE_QUERY', 'TEST_DATA'], ['CSV_DATA', 'DATABASE_QUERY']],
    ['environment', ['ENVIRONMENT', 'URL_CONSTANTS'], ['ENVIRONMENT']],
    ['page', ['PAGE', 'COMPONENT'], ['PAGE', 'COMPONENT']],
  ])('in %s offer the types of that folder', (folderName, types, offered) => {
    expect(newFileTypes(folderName, types)).toEqual(offered);
  });
});
