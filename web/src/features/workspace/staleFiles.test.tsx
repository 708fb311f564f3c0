import { act, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { projectPreferenceFileName } from '../../formats/preferences';
import { APP_DATA, MemoryFiles, mockProgram } from '../../test/fixtures';
import type { LocalProject } from '../projects';
import { registerTabExtension } from './extensions';
import { workspaceStore } from './store';
import { Workspace } from './Workspace';
import { cycledTab, tabsToClose } from './EditorTabs';

// ctest runs these beside the native suites: a render can take seconds then.
configure({ asyncUtilTimeout: 5000 });

const project: LocalProject = { name: 'Shop', path: '/work/shop', project_uniq_id: 'p1', mode: 'native' };
const login = '/work/shop/test/login.web.tc.zelt';
const notes = '/work/shop/notes.txt';

// What an editor holds: the saved text, whether it has unsaved changes, and what it dropped.
let held: Record<string, { saved: string; dirty: boolean }> = {};
let reloaded: string[] = [];
beforeEach(() => {
  held = {};
  reloaded = [];
  registerTabExtension({
    id: 'test-editor',
    isDirty: (path) => held[path]?.dirty ?? false,
    savedText: (path) => held[path]?.saved,
    onReload: (path) => void reloaded.push(path),
  });
});

function openProject(extra: Record<string, string> = {}) {
  const files = new MemoryFiles({
    [`${APP_DATA}/.preferences/${projectPreferenceFileName(project.path)}`]: JSON.stringify({
      openFiles: [login, notes],
      lastActiveFile: login,
    }),
    [login]: 'open the page',
    [notes]: 'plain',
    ...extra,
  });
  const program = mockProgram(
    { get_file_tree: () => ({ name: 'test', path: '', links: [] }), get_repo_status: () => '[]' },
    files,
  );
  render(<Workspace project={project} />);
  return program;
}

async function changed(program: ReturnType<typeof mockProgram>, paths: string[]) {
  await waitFor(() => expect(program.transport.callsOf('plugin:fs-watch|watch')).toHaveLength(1));
  const [watch] = program.transport.callsOf('plugin:fs-watch|watch');
  act(() =>
    program.transport.emit(
      `watcher://debounced-event/${watch.id}`,
      paths.map((path) => ({ path, kind: 'Any' })),
    ),
  );
}

describe('open files follow the disk', () => {
  it.each([
    {
      name: 'a file without unsaved changes takes the new text',
      editor: { saved: 'open the page', dirty: false },
      after: { contents: 'open the cart', changedOnDisk: undefined, reloaded: [login] },
    },
    {
      name: 'a file with unsaved changes asks, keeping both texts',
      editor: { saved: 'open the page', dirty: true },
      after: { contents: 'open the page', changedOnDisk: 'open the cart', reloaded: [] },
    },
    {
      name: 'the editor saving its own text changes nothing',
      editor: { saved: 'open the cart', dirty: false },
      after: { contents: 'open the page', changedOnDisk: undefined, reloaded: [] },
    },
  ])('$name', async ({ editor, after }) => {
    const program = openProject();
    held[login] = editor;
    await waitFor(() => expect(workspaceStore.getState().contents[login]).toBe('open the page'));
    program.files.files.set(login, 'open the cart');
    await changed(program, [login]);
    await waitFor(() => expect(workspaceStore.getState().contents[login]).toBe(after.contents));
    await waitFor(() => expect(workspaceStore.getState().changedOnDisk[login]).toBe(after.changedOnDisk));
    expect(reloaded).toEqual(after.reloaded);
    expect(workspaceStore.getState().contents[notes]).toBe('plain');
  });

  it('asks about a file changed on disk while it has unsaved changes, and reloads when told', async () => {
    const program = openProject();
    held[login] = { saved: 'open the page', dirty: true };
    await screen.findByText('open the page');
    program.files.files.set(login, 'open the cart');
    await changed(program, [login]);
    fireEvent.click(await screen.findByRole('button', { name: 'Reload from disk' }));
    expect(workspaceStore.getState().contents[login]).toBe('open the cart');
    expect(reloaded).toEqual([login]);
    expect(screen.queryByRole('button', { name: 'Reload from disk' })).toBeNull();
  });

  it('marks a deleted file in its tab and takes the mark away when it is written again', async () => {
    const program = openProject();
    await screen.findByText('open the page');
    program.files.files.delete(login);
    await changed(program, ['/work/shop/test']);
    expect(await screen.findByText('login.web.tc.zelt was deleted on disk. Saving it writes it again.')).toBeTruthy();
    expect(screen.getAllByRole('tab')[0].textContent).toContain('(deleted)');

    program.files.files.set(login, 'open the page');
    await changed(program, [login]);
    await waitFor(() => expect(screen.getAllByRole('tab')[0].textContent).not.toContain('(deleted)'));
  });

  it('closes the project with a plain notice when its folder is deleted', async () => {
    const program = openProject();
    await screen.findByText('open the page');
    const closes: unknown[] = [];
    program.transport.listen('close_project', (payload) => closes.push(payload));
    for (const path of [...program.files.files.keys()])
      if (path.startsWith('/work/shop/')) program.files.files.delete(path);
    await changed(program, [project.path]);
    await waitFor(() => expect(closes).toHaveLength(1));
  });
});

describe('opening a project folder', () => {
  it.each<{ name: string; files: Record<string, string> }>([
    { name: 'a missing folder', files: {} },
    { name: 'a regular file', files: { '/work/shop': 'not a folder' } },
  ])('$name is refused before its folder is watched', async ({ files }) => {
    const program = mockProgram({}, new MemoryFiles(files));
    const closes: unknown[] = [];
    program.transport.listen('close_project', (payload) => closes.push(payload));
    render(<Workspace project={project} />);
    await waitFor(() => expect(closes).toHaveLength(1));
    expect(program.transport.callsOf('plugin:fs-watch|watch')).toEqual([]);
  });
});

describe('tabs from the keyboard', () => {
  it.each([
    { open: ['a', 'b', 'c'], active: 'a', back: false, next: 'b' },
    { open: ['a', 'b', 'c'], active: 'c', back: false, next: 'a' },
    { open: ['a', 'b', 'c'], active: 'a', back: true, next: 'c' },
    { open: ['a'], active: 'a', back: true, next: 'a' },
    { open: [], active: '', back: false, next: '' },
  ])('Ctrl+Tab from $active (back: $back) goes to $next', ({ open, active, back, next }) => {
    expect(cycledTab(open, active, back)).toBe(next);
  });

  it.each([
    { group: 'others' as const, clicked: 'b', closes: ['a', 'c', 'd'] },
    { group: 'right' as const, clicked: 'b', closes: ['c', 'd'] },
    { group: 'right' as const, clicked: 'd', closes: [] },
    { group: 'saved' as const, clicked: 'a', closes: ['a', 'd'] },
  ])('"Close $group" from $clicked closes $closes', ({ group, clicked, closes }) => {
    const unsaved = (path: string) => path === 'b' || path === 'c';
    expect(tabsToClose(['a', 'b', 'c', 'd'], clicked, group, unsaved)).toEqual(closes);
  });

  it("a tab's menu closes the other tabs, asking first for unsaved ones", async () => {
    openProject();
    await screen.findByText('open the page');
    held[notes] = { saved: 'plain', dirty: true };
    fireEvent.contextMenu(screen.getByRole('button', { name: 'login.web.tc.zelt' }).closest('[role="tab"]')!);
    fireEvent.click(await screen.findByText('Close others'));
    fireEvent.click(await screen.findByRole('button', { name: 'Close without saving' }));
    await waitFor(() => expect(workspaceStore.getState().preferences?.openFiles).toEqual([login]));
  });

  it('Ctrl+Tab shows the next tab; Ctrl+W closes a saved tab at once and asks first for an unsaved one', async () => {
    openProject();
    await screen.findByText('open the page');
    fireEvent.keyDown(window, { key: 'Tab', ctrlKey: true });
    await waitFor(() => expect(workspaceStore.getState().preferences?.lastActiveFile).toBe(notes));
    fireEvent.keyDown(window, { key: 'Tab', ctrlKey: true, shiftKey: true });
    await waitFor(() => expect(workspaceStore.getState().preferences?.lastActiveFile).toBe(login));

    held[login] = { saved: 'open the page', dirty: true };
    fireEvent.keyDown(window, { key: 'w', ctrlKey: true });
    const dialog = await screen.findByRole('dialog', { name: 'Unsaved changes' });
    expect(dialog.textContent).toContain('login.web.tc.zelt has changes that are not saved.');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(workspaceStore.getState().preferences?.openFiles).toEqual([login, notes]);

    fireEvent.keyDown(window, { key: 'w', ctrlKey: true });
    fireEvent.click(await screen.findByRole('button', { name: 'Close without saving' }));
    expect(workspaceStore.getState().preferences?.openFiles).toEqual([notes]);

    fireEvent.keyDown(window, { key: 'w', ctrlKey: true });
    await waitFor(() => expect(workspaceStore.getState().preferences?.openFiles).toEqual([]));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
