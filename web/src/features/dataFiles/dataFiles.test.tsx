import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { isSealed } from '../../formats/data';
import { MemoryFiles, mockProgram } from '../../test/fixtures';
import type { EditorProps } from '../workspace';
import { setDataTracker } from './analytics';
import { DeviceCloudEditor } from './DeviceCloudEditor';
import { EnvironmentFileEditor, SecretsEditor } from './EnvironmentEditors';
import { TestDataEditor } from './TestDataEditors';

// encrypt_secret as the back end gives it: base64 of a nonce, the text and a tag.
const seal = (plain: string) => Buffer.from(`${'n'.repeat(12)}${plain}${'t'.repeat(16)}`).toString('base64');
const unseal = (sealed: string) => Buffer.from(sealed, 'base64').toString().slice(12, -16);
const secretCommands = {
  encrypt_secret: (args: Record<string, unknown>) => seal(String(args.secret)),
  decrypt_secret: (args: Record<string, unknown>) => unseal(String(args.secret)),
};

let counter = 0;
function props(file: string, text: string, fileType: string): EditorProps {
  // A path of its own per test: the editors' documents are kept by path.
  const path = `/p${++counter}/${file}`;
  return {
    project: { name: 'Shop', path: `/p${counter}`, project_uniq_id: 'p' },
    openFile: () => undefined,
    path,
    text,
    fileType,
  };
}

const saveButton = () => screen.getByRole('button', { name: /^Save/ });

describe('secrets', () => {
  it('seals a typed secret before the file sees it, and shows it again only on reveal', async () => {
    const editor = props('global-data/secrets/main.secrets.zelt', '', 'SECRETS');
    const { files, transport } = mockProgram(secretCommands, new MemoryFiles({ [editor.path]: '' }));
    render(<SecretsEditor {...editor} />);
    fireEvent.click(screen.getByRole('button', { name: '+ Add' }));
    fireEvent.change(screen.getByLabelText('Name 1'), { target: { value: 'password' } });
    const cell = screen.getByLabelText('password default') as HTMLInputElement;
    expect(cell.type).toBe('password');
    fireEvent.change(cell, { target: { value: 'hunter2' } });
    await act(async () => fireEvent.blur(cell));
    await act(async () => fireEvent.click(saveButton()));

    const written = files.files.get(editor.path)!;
    expect(written).not.toContain('hunter2');
    const stored = JSON.parse(written).secrets[0].value;
    expect(isSealed(stored) && unseal(stored)).toBe('hunter2');
    expect(transport.callsOf('decrypt_secret')).toEqual([]);

    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Reveal' })));
    expect((screen.getByLabelText('password default') as HTMLInputElement).value).toBe('hunter2');
    expect((screen.getByLabelText('password default') as HTMLInputElement).type).toBe('text');
  });

  it('seals values a hand edit left in the clear when the file is saved', async () => {
    const text = '{"secrets": [{"name": "token", "value": "plain-token", "values": {}}]}';
    const editor = props('global-data/secrets/main.secrets.zelt', text, 'SECRETS');
    const { files } = mockProgram(secretCommands, new MemoryFiles({ [editor.path]: text }));
    render(<SecretsEditor {...editor} />);
    expect(screen.getByRole('alert').textContent).toContain('1 value(s) in this file are not sealed');
    await act(async () => fireEvent.click(saveButton()));
    await waitFor(() => expect(files.files.get(editor.path)).not.toContain('plain-token'));
    expect(unseal(JSON.parse(files.files.get(editor.path)!).secrets[0].value)).toBe('plain-token');
  });
});

describe('environments', () => {
  it('adds an environment, reports it, and refuses to save two of one name', async () => {
    const events: string[] = [];
    setDataTracker((event) => events.push(event));
    const text = '{"environments": [{"name": "environment2", "baseUrl": "", "variables": []}]}';
    const editor = props('environment/environment.env.zelt', text, 'ENVIRONMENT');
    const { files } = mockProgram({}, new MemoryFiles({ [editor.path]: text }));
    render(<EnvironmentFileEditor {...editor} />);
    fireEvent.click(screen.getByRole('button', { name: '+ Environment' }));
    expect(events).toEqual(['created_environment']);
    const names = screen.getAllByLabelText('Environment name') as HTMLInputElement[];
    expect(names.map((input) => input.value)).toEqual(['environment2', 'environment3']);
    fireEvent.change(names[1], { target: { value: 'environment2' } });
    await act(async () => fireEvent.click(saveButton()));
    expect(screen.getByRole('alert').textContent).toContain('Two environments are named "environment2"');
    expect(files.files.get(editor.path)).toBe(text);
  });

  it('opens a file it cannot read in the source view and keeps it as it is', async () => {
    const editor = props('environment/environment.env.zelt', '{"environments": [', 'ENVIRONMENT');
    const { files } = mockProgram({}, new MemoryFiles({ [editor.path]: '{"environments": [' }));
    render(<EnvironmentFileEditor {...editor} />);
    expect(screen.getByText(/Cannot show the form/)).toBeTruthy();
    expect(screen.getByText(/is not valid JSON/)).toBeTruthy();
    await act(async () => fireEvent.click(saveButton()));
    expect(files.files.get(editor.path)).toBe('{"environments": [');
  });

  it('checks whether the base address answers', async () => {
    const text = '{"environments": [{"name": "qa", "baseUrl": "http://127.0.0.1:9", "variables": []}]}';
    const editor = props('environment/environment.env.zelt', text, 'ENVIRONMENT');
    const { transport } = mockProgram({ proxy_request: () => true }, new MemoryFiles({ [editor.path]: text }));
    render(<EnvironmentFileEditor {...editor} />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Check' })));
    expect(screen.getByRole('status').textContent).toBe('Reachable');
    expect(transport.callsOf('proxy_request')).toEqual([{ url: 'http://127.0.0.1:9' }]);
  });
});

describe('device cloud', () => {
  const settings = `{"provider": "BrowserStack", "userName": "${seal('ann')}", "accessKey": "${seal('key')}"}`;
  const apps = JSON.stringify([{ app_name: 'Shop', app_version: '2', app_id: 'a1', uploaded_at: 'today' }]);

  it('lists apps with the settings as config, deletes one by its id, and shows the provider text of a failed upload', async () => {
    const editor = props('environment/device-cloud.dc.config.zelt', settings, 'DEVICE_CLOUD');
    const { transport } = mockProgram(
      {
        get_apps_from_device_cloud: () => ({ data: apps }),
        delete_app_in_device_cloud: () => '',
        upload_app_to_device_cloud: () => 'Failed with status: 422 Unprocessable Entity',
        get_devices_from_device_cloud: () => ({ error: 'Failed with status: 401 Unauthorized' }),
      },
      new MemoryFiles({ [editor.path]: settings }),
    );
    render(<DeviceCloudEditor {...editor} />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'List apps' })));
    expect(screen.getByRole('table', { name: 'Apps in the device cloud' }).textContent).toContain('Shop');
    expect(transport.callsOf('get_apps_from_device_cloud')[0]).toMatchObject({
      cloudProvider: 'BrowserStack',
      mobileOs: 'android',
      config: { userName: seal('ann'), accessKey: seal('key'), dataCenter: 'India' },
    });

    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Delete' })));
    expect(transport.callsOf('delete_app_in_device_cloud')[0].mobileApp).toMatchObject({ vendorData: { id: 'a1' } });
    expect(screen.getByText('Deleted Shop 2')).toBeTruthy();

    fireEvent.change(screen.getByLabelText('App file'), { target: { value: '/builds/Shop.apk' } });
    fireEvent.change(screen.getByLabelText('App name'), { target: { value: 'Shop' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Upload' })));
    expect(screen.getByText('Upload failed: Failed with status: 422 Unprocessable Entity')).toBeTruthy();

    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'List devices' })));
    expect(screen.getByText('Failed with status: 401 Unauthorized')).toBeTruthy();
  });
});

describe('test data', () => {
  it('edits a cell in the grid and saves the table', async () => {
    const text = '{\n  "columns": ["user"],\n  "rows": [\n    ["ann"]\n  ]\n}\n';
    const editor = props('test/login.td.zelt', text, 'TEST_DATA');
    const { files } = mockProgram({}, new MemoryFiles({ [editor.path]: text }));
    render(<TestDataEditor {...editor} />);
    fireEvent.doubleClick(screen.getByText('ann'));
    const input = screen.getByLabelText('user, row 1') as HTMLInputElement;
    fireEvent.change(input, { target: { value: 'bob' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await act(async () => fireEvent.click(saveButton()));
    expect(files.files.get(editor.path)).toBe(text.replace('ann', 'bob'));
  });
});
