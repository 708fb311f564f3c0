import { MODULE_COMMANDS } from '../../generated/protocol';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { projectPreferenceFileName } from '../../formats/preferences';
import type { FileNode } from '../../records';
import { APP_DATA, MemoryFiles, mockProgram } from '../../test/fixtures';
import { Toasts } from '../../ui';
import type { LocalProject } from '../projects';
import { Workspace } from './Workspace';

const project: LocalProject = { name: 'Shop', path: '/work/shop', project_uniq_id: 'p1', mode: 'native' };
const LOGIN = '/work/shop/test/login.web.tc.zelt';

/** The back end's file tree over the memory files: folders first, then files, by name. */
function fileTree(memory: MemoryFiles, dir: string, suffixes: string[]): FileNode {
  const root: FileNode = { name: dir.split('/').pop()!, path: dir, type: 'DIR', links: [] };
  const folders = new Map<string, FileNode>([[dir, root]]);
  const folderNode = (path: string): FileNode => {
    let node = folders.get(path);
    if (!node) {
      node = { name: path.split('/').pop()!, path, type: 'DIR', links: [] };
      folders.set(path, node);
      folderNode(path.slice(0, path.lastIndexOf('/'))).links!.push(node);
    }
    return node;
  };
  for (const path of [...memory.files.keys(), ...memory.folders].sort()) {
    if (!path.startsWith(`${dir}/`)) continue;
    if (memory.folders.has(path)) folderNode(path);
    else if (suffixes.some((suffix) => path.endsWith(suffix))) {
      folderNode(path.slice(0, path.lastIndexOf('/'))).links!.push({ name: path.split('/').pop()!, path, type: '' });
    }
  }
  const order = (node: FileNode) => {
    node.links?.sort((a, b) => Number(b.type === 'DIR') - Number(a.type === 'DIR') || a.name.localeCompare(b.name));
    node.links?.forEach(order);
  };
  order(root);
  return root;
}

function openProject(extra: Record<string, unknown> = {}, extraFiles: Record<string, string> = {}) {
  const memory = new MemoryFiles({
    [`${APP_DATA}/.preferences/${projectPreferenceFileName(project.path)}`]: JSON.stringify({
      activeNavTab: 'test_case',
      openFiles: [LOGIN],
      lastActiveFile: LOGIN,
      expandPreferences: ['/work/shop/test/checkout'],
    }),
    [LOGIN]: '>>summary: Sign in\n',
    '/work/shop/test/login.web.td.zelt': 'data',
    '/work/shop/test/checkout/pay.web.tc.zelt': '',
    ...extraFiles,
  });
  memory.folders.add('/work/shop/test/checkout');
  const program = mockProgram(
    {
      get_file_tree: (args) =>
        fileTree(memory, String(args.dirPath), Object.values(args.fileTypes as object).filter(Boolean)),
      get_repo_status: () => '[]',
      ...extra,
    },
    memory,
  );
  render(
    <>
      <Workspace project={project} />
      <Toasts theme="dark" />
    </>,
  );
  return program;
}

const rows = () => screen.queryAllByRole('treeitem').map((row) => row.textContent);
const row = (name: string) => screen.getAllByRole('treeitem').find((entry) => entry.textContent?.endsWith(name))!;
const tree = () => screen.getByRole('tree');

describe('section trees', () => {
  it('renames a test case in place: its data file goes along and its open tab follows', async () => {
    const { files } = openProject();
    await waitFor(() => expect(rows()).toEqual(['▾checkout', 'pay.web.tc.zelt', 'login.web.tc.zelt']));
    fireEvent.contextMenu(row('login.web.tc.zelt'), { clientX: 10, clientY: 10 });
    fireEvent.click(within(screen.getByRole('menu')).getByText('Rename…'));
    const field = await screen.findByRole('textbox', { name: 'New name for login.web.tc.zelt' });
    expect((field as HTMLInputElement).value).toBe('login');
    fireEvent.change(field, { target: { value: 'signin' } });
    await act(async () => fireEvent.keyDown(field, { key: 'Enter' }));

    await waitFor(() => expect(rows()).toEqual(['▾checkout', 'pay.web.tc.zelt', 'signin.web.tc.zelt']));
    expect([...files.files.keys()].filter((path) => path.startsWith('/work/shop/test/')).sort()).toEqual([
      '/work/shop/test/checkout/pay.web.tc.zelt',
      '/work/shop/test/signin.web.tc.zelt',
      '/work/shop/test/signin.web.td.zelt',
    ]);
    expect(screen.getAllByRole('tab').map((tab) => tab.getAttribute('title') ?? tab.textContent)).toEqual([
      expect.stringContaining('signin.web.tc.zelt'),
    ]);
  });

  it('refuses a rename onto a taken name beside the field, and changes nothing', async () => {
    const { files, transport } = openProject({}, { '/work/shop/test/signup.web.tc.zelt': '' });
    await waitFor(() => expect(rows()).toContain('login.web.tc.zelt'));
    fireEvent.click(row('pay.web.tc.zelt'));
    fireEvent.keyDown(tree(), { key: 'F2' });
    const field = await screen.findByRole('textbox', { name: 'New name for pay.web.tc.zelt' });
    fireEvent.change(field, { target: { value: 'PAY' } });
    await act(async () => fireEvent.keyDown(field, { key: 'Enter' }));
    expect(screen.queryByRole('alert')).toBeNull(); // a change of letter case alone is allowed
    await waitFor(() => expect(files.files.has('/work/shop/test/checkout/PAY.web.tc.zelt')).toBe(true));

    await waitFor(() => expect(rows()).toContain('login.web.tc.zelt'));
    fireEvent.click(row('login.web.tc.zelt'));
    fireEvent.keyDown(tree(), { key: 'F2' });
    const again = await screen.findByRole('textbox');
    fireEvent.change(again, { target: { value: 'Signup' } });
    await act(async () => fireEvent.keyDown(again, { key: 'Enter' }));
    expect(screen.getByRole('alert').textContent).toBe('“signup.web.tc.zelt” exists already in this folder.');
    const treeRenames = () =>
      transport
        .callsOf(MODULE_COMMANDS['Fs.rename'])
        .filter((call) => String(call.oldPath).startsWith('/work/shop/test/'));
    expect(treeRenames()).toHaveLength(1);
    fireEvent.change(again, { target: { value: 'a:b' } });
    await act(async () => fireEvent.keyDown(again, { key: 'Enter' }));
    expect((await screen.findByRole('alert')).textContent).toMatch(/Windows does not allow them/);
    expect(files.files.has(LOGIN)).toBe(true);
  });

  it('moves a file by cut and paste; a move the disk refuses leaves the tree as it was and says why', async () => {
    let refuse = false;
    const { files } = openProject({
      [MODULE_COMMANDS['Fs.rename']]: (args: Record<string, unknown>) => {
        if (refuse) throw new Error(`cannot rename ${String(args.oldPath)}: Permission denied`);
        files.files.set(String(args.newPath), files.files.get(String(args.oldPath)) ?? '');
        files.files.delete(String(args.oldPath));
        return null;
      },
    });
    await waitFor(() => expect(rows()).toContain('login.web.tc.zelt'));
    fireEvent.click(row('pay.web.tc.zelt'));
    fireEvent.keyDown(tree(), { key: 'x', ctrlKey: true });
    fireEvent.keyDown(tree(), { key: 'End' });
    fireEvent.keyDown(tree(), { key: 'v', ctrlKey: true }); // on a top-level file: into the top folder
    await waitFor(() => expect(rows()).toEqual(['▾checkout', 'login.web.tc.zelt', 'pay.web.tc.zelt']));
    expect(files.files.has('/work/shop/test/pay.web.tc.zelt')).toBe(true);

    refuse = true;
    fireEvent.keyDown(tree(), { key: 'End' });
    fireEvent.keyDown(tree(), { key: 'x', ctrlKey: true });
    fireEvent.keyDown(tree(), { key: 'Home' });
    fireEvent.keyDown(tree(), { key: 'v', ctrlKey: true });
    expect(
      await screen.findByText(
        'Could not move pay.web.tc.zelt: cannot rename /work/shop/test/pay.web.tc.zelt: Permission denied',
      ),
    ).toBeTruthy();
    expect(rows()).toEqual(['▾checkout', 'login.web.tc.zelt', 'pay.web.tc.zelt']);
  });

  it('deletes only after the question is answered, and closes the deleted file tab', async () => {
    const { files } = openProject();
    await waitFor(() => expect(rows()).toContain('login.web.tc.zelt'));
    fireEvent.click(row('login.web.tc.zelt'));
    fireEvent.keyDown(tree(), { key: 'Delete' });
    const dialog = await screen.findByRole('dialog', { name: 'Delete login.web.tc.zelt?' });
    fireEvent.click(within(dialog).getByText('Cancel'));
    expect(files.files.has(LOGIN)).toBe(true);

    fireEvent.keyDown(tree(), { key: 'Delete' });
    fireEvent.click(within(await screen.findByRole('dialog')).getByText('Delete'));
    await waitFor(() => expect(rows()).toEqual(['▾checkout', 'pay.web.tc.zelt']));
    expect(files.files.has(LOGIN) || files.files.has('/work/shop/test/login.web.td.zelt')).toBe(false);
    expect(screen.queryAllByRole('tab')).toEqual([]);
  });

  it('creates a folder and a file of the folder types from the context menu', async () => {
    const { files } = openProject();
    await waitFor(() => expect(rows()).toContain('login.web.tc.zelt'));
    fireEvent.contextMenu(row('checkout'), { clientX: 5, clientY: 5 });
    fireEvent.click(within(screen.getByRole('menu')).getByText('New file…'));
    const dialog = await screen.findByRole('dialog', { name: 'New file' });
    expect(
      within(dialog)
        .getAllByRole('option')
        .map((option) => option.textContent),
    ).toEqual(['Web Test Case', 'API Test Case', 'Mobile Test Case']);
    fireEvent.change(within(dialog).getByRole('combobox'), { target: { value: 'API_TEST_CASE' } });
    fireEvent.change(within(dialog).getByRole('textbox'), { target: { value: 'orders' } });
    await act(async () => fireEvent.submit(dialog.querySelector('form')!));
    await waitFor(() => expect(files.files.has('/work/shop/test/checkout/orders.api.tc.zelt')).toBe(true));

    fireEvent.contextMenu(tree(), { clientX: 5, clientY: 5 });
    fireEvent.click(within(screen.getByRole('menu')).getByText('New folder…'));
    const folderDialog = await screen.findByRole('dialog', { name: 'New folder' });
    fireEvent.change(within(folderDialog).getByRole('textbox'), { target: { value: 'checkout' } });
    await act(async () => fireEvent.submit(folderDialog.querySelector('form')!));
    expect(within(folderDialog).getByRole('alert').textContent).toBe('“checkout” exists already in this folder.');
    fireEvent.change(within(folderDialog).getByRole('textbox'), { target: { value: 'search' } });
    await act(async () => fireEvent.submit(folderDialog.querySelector('form')!));
    await waitFor(() => expect(rows()).toContain('▸search'));
  });
});
