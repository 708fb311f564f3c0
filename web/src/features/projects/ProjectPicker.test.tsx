import { MODULE_COMMANDS } from '../../generated/protocol';
import { configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryFiles, mockProgram } from '../../test/fixtures';
import { ProjectPicker, type LocalProject } from './ProjectPicker';

// The service's side of creating a project is its own module's business here.
vi.mock('../../services/productService', async (original) => ({
  ...(await original<typeof import('../../services/productService')>()),
  createServiceProject: vi.fn(async () => undefined),
  updateServiceProject: vi.fn(async () => undefined),
}));

// ctest runs these beside the native suites: a render can take seconds then.
configure({ asyncUtilTimeout: 5000 });

const shop: LocalProject = { name: 'Shop', path: '/work/shop', project_uniq_id: 'p1' };
const gone: LocalProject = { name: 'Old', path: '/work/old', project_uniq_id: 'p2' };
const notes: LocalProject = { name: 'Notes', path: '/work/notes.txt', project_uniq_id: 'p3' };

afterEach(() => {
  vi.restoreAllMocks();
});

function picker(props: Partial<Parameters<typeof ProjectPicker>[0]> = {}) {
  const calls = { open: [] as string[], remove: [] as string[], locate: [] as string[][], errors: [] as string[] };
  const files = new MemoryFiles({ '/work/shop/test/a.zelt': '', '/work/notes.txt': 'text', '/work/moved/x': '' });
  const { transport } = mockProgram(
    { read_token: () => ({ access_token: 'a' }), save_token: () => null, ping: () => '' },
    files,
  );
  render(
    <ProjectPicker
      localProjects={[shop, gone, notes]}
      onOpen={(project) => void calls.open.push(project.path)}
      onError={(text) => void calls.errors.push(text)}
      user={null}
      onLogOut={() => undefined}
      onRemove={(project) => void calls.remove.push(project.path)}
      onLocate={(project, folder) => void calls.locate.push([project.path, folder])}
      {...props}
    />,
  );
  return Object.assign(calls, { transport, files });
}

describe('project picker', () => {
  it('marks recents that are missing or not a folder, with Locate and Remove; the others open', async () => {
    vi.spyOn(window, 'fetch').mockResolvedValue(new Response('{"projects":[]}', { status: 200 }));
    const calls = picker();
    expect(await screen.findByText('Missing')).toBeTruthy();
    expect(screen.getByText('Not a folder')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Remove Old from the list' }));
    expect(calls.remove).toEqual(['/work/old']);
    fireEvent.click(screen.getByRole('button', { name: /Shop/ }));
    expect(calls.open).toEqual(['/work/shop']);
    expect(screen.queryByRole('button', { name: /^Old/ })).toBeNull();
  });

  it.each([
    { chosen: '/work/moved', locate: [['/work/old', '/work/moved']], error: [] },
    { chosen: '/work/notes.txt', locate: [], error: ['"Old" cannot be opened: /work/notes.txt is not a folder.'] },
  ])('Locate takes a folder ($chosen) and refuses a file', async ({ chosen, locate, error }) => {
    vi.spyOn(window, 'fetch').mockResolvedValue(new Response('{"projects":[]}', { status: 200 }));
    const calls = picker();
    calls.transport.on(MODULE_COMMANDS['Dialog.open'], () => chosen);
    fireEvent.click(await screen.findByRole('button', { name: 'Locate the folder of Old' }));
    await waitFor(() => expect(calls.locate.length + calls.errors.length).toBe(1));
    expect(calls.locate).toEqual(locate);
    expect(calls.errors).toEqual(error);
  });

  it('shows the service down with a Retry, keeps the local projects open, and reads again on Retry', async () => {
    const fetch = vi.spyOn(window, 'fetch').mockRejectedValue(new TypeError('Load failed'));
    const onRetry = vi.fn(async () => undefined);
    const calls = picker({ onRetry });
    const state = await screen.findByRole('status');
    expect(state.textContent).toContain('The Kestrafin service could not be reached.');
    expect(screen.getByRole('button', { name: 'New project' })).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('button', { name: /Shop/ }));
    expect(calls.open).toEqual(['/work/shop']);

    fetch.mockResolvedValue(
      new Response('{"projects":[{"name":"Cloud shop","project_uniq_id":"c1"}]}', { status: 200 }),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('Cloud shop')).toBeTruthy();
    expect(onRetry).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('a new project needs an automation type and starts with the folders of its sections', async () => {
    vi.spyOn(window, 'fetch').mockResolvedValue(new Response('{"projects":[]}', { status: 200 }));
    const calls = picker();
    const files = calls.files;
    calls.transport.on(MODULE_COMMANDS['Dialog.open'], () => '/work/api-project');
    fireEvent.click(await screen.findByRole('button', { name: 'New project' }));
    fireEvent.change(screen.getByRole('textbox', { name: /Name/ }), { target: { value: 'Orders' } });
    fireEvent.click(screen.getByRole('checkbox', { name: 'web' }));
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    await waitFor(() => expect(calls.errors).toEqual(['Choose at least one automation type.']));

    fireEvent.click(screen.getByRole('checkbox', { name: 'api' }));
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    await waitFor(() => expect(calls.open).toEqual(['/work/api-project']));
    expect(calls.errors).toEqual(['Choose at least one automation type.']);
    expect(files.folders.has('/work/api-project/api')).toBe(true);
    expect(files.folders.has('/work/api-project/environment')).toBe(true);
    expect(files.folders.has('/work/api-project/page')).toBe(false);
  });
});
