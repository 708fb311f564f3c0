import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { FakeRecorderHost } from '../../test/fakeRecorderHost';
import { RecorderPanel } from './RecorderPanel';
import { installRecorderHost } from './store';

describe('the recorder panel', () => {
  it('reports its page view, refuses a second start while the browser opens and shows steps live', async () => {
    const host = new FakeRecorderHost();
    installRecorderHost(host);
    render(<RecorderPanel projectFolder="/p" projectId="p-1" openFile={() => undefined} />);
    expect(host.pages).toEqual(['WebRecorder']);
    fireEvent.change(screen.getByRole('textbox', { name: 'Test' }), { target: { value: 'panel' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Start recording/ })));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Start recording/ })));
    expect(screen.getByRole('alert').textContent).toBe('Browser launch already in progress for test panel');
    expect(host.spawned).toHaveLength(1);

    act(() => {
      host.spawned[0].handlers.line('[[RMQ Browser Opened]] {"debugPort":9222}', 'stdout');
      host.spawned[0].handlers.line('[[RMQ Event]] {"action":"navigate","url":"https://a.test"}', 'stdout');
    });
    expect(screen.getByRole('status').textContent).toBe('Recording');
    expect(screen.getAllByRole('listitem').map((item) => item.textContent)).toEqual([
      '--Open URL-- [[https://a.test]]',
    ]);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Stop/ })));
    expect(host.written.map((entry) => entry.text)).toEqual(['stop_recording::_::\n']);
  });

  it('shows the page in the browser and saves a storage state while recording', async () => {
    const host = new FakeRecorderHost();
    host.files.set('/p/storage-states/admin.json', '{}');
    installRecorderHost(host);
    render(<RecorderPanel projectFolder="/p" projectId="p-1" openFile={() => undefined} />);
    fireEvent.change(screen.getByRole('textbox', { name: 'Test' }), { target: { value: 'states' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Start recording/ })));
    await act(async () => {
      host.spawned[0].handlers.line('[[RMQ Browser Opened]] {}', 'stdout');
      host.spawned[0].handlers.line('[[RMQ PageData]] {"title":"Sign in","url":"https://a.test/login"}', 'stdout');
    });
    expect(screen.getByLabelText('Page in the browser').textContent).toBe('Page Sign in https://a.test/login');

    // Loading one of the project's states.
    const select = await screen.findByRole('combobox', { name: 'Storage state to load' });
    fireEvent.change(select, { target: { value: 'storage-states/admin.json' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Load into the browser' })));
    expect(host.written.at(-1)?.text).toBe('set_storage_state::/p/storage-states/admin.json::\n');

    // Saving one: the recorder writes the file it was told.
    fireEvent.change(screen.getByRole('textbox', { name: 'Storage state' }), { target: { value: 'shopper' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save storage state' })));
    expect(host.written.at(-1)?.text).toBe('get_storage_state::/p/storage-states/shopper.json::\n');
    host.files.set('/p/storage-states/shopper.json', '{}');
    expect(await screen.findByText('Saved storage-states/shopper.json')).toBeTruthy();
  });
});
