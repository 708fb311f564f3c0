import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { MODULE_COMMANDS } from '../../generated/protocol';
import { MemoryFiles, mockProgram } from '../../test/fixtures';
import { FileEditor } from './FileEditor';
import { resetIndexes } from './projectIndex';
import { useSessions } from './sessions';

// encrypt_secret as the back end gives it: base64 of a nonce, the text and a tag.
const seal = (plain: string) => Buffer.from(`${'n'.repeat(12)}${plain}${'t'.repeat(16)}`).toString('base64');
const unseal = (sealed: string) => Buffer.from(sealed, 'base64').toString().slice(12, -16);
const commands = {
  [MODULE_COMMANDS['Fs.readDir']]: () => [],
  encrypt_secret: (args: Record<string, unknown>) => seal(String(args.secret)),
  decrypt_secret: (args: Record<string, unknown>) => unseal(String(args.secret)),
};

const FILE = '/p/api-auth/admin.auth.zelt';
const TEXT = `{\n  "type": "basic",\n  "username": "admin",\n  "password": "${seal('hunter2')}"\n}\n`;
const saveButton = () => screen.getByRole('button', { name: /^Save/ });

beforeEach(() => {
  resetIndexes();
  useSessions.setState({ sessions: {} });
});

describe('authorization editor', () => {
  it('changes the type in its form, seals a typed token, marks, undoes and saves', async () => {
    const files = new MemoryFiles({ [FILE]: TEXT });
    mockProgram(commands, files);
    render(<FileEditor projectPath="/p" path={FILE} text={TEXT} />);
    expect(screen.getByLabelText('User name')).toHaveProperty('value', 'admin');
    expect(screen.getByLabelText('What a request carries').textContent).toBe('Authorization: Basic base64(admin:••••)');

    fireEvent.change(screen.getByLabelText('Type'), { target: { value: 'bearer' } });
    expect(saveButton().textContent).toBe('Save •');
    const token = screen.getByLabelText('Token') as HTMLInputElement;
    expect(token.type).toBe('password');
    fireEvent.change(token, { target: { value: 'tok-123' } });
    await act(async () => fireEvent.blur(token));
    expect(screen.getByLabelText('What a request carries').textContent).toBe('Authorization: Bearer ••••');

    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    expect(screen.getByLabelText('What a request carries').textContent).toBe('Authorization: Bearer (not set)');
    fireEvent.click(screen.getByRole('button', { name: 'Redo' }));
    await act(async () => fireEvent.click(saveButton()));

    const written = files.files.get(FILE)!;
    expect(written).not.toContain('tok-123');
    const stored = JSON.parse(written);
    expect([stored.type, stored.prefix, unseal(stored.token)]).toEqual(['bearer', 'Bearer', 'tok-123']);
    expect(saveButton().textContent).toBe('Saved');
  });

  it('keeps the keyboard in a secret field while Enter seals it, so Ctrl+S that follows saves', async () => {
    const files = new MemoryFiles({ [FILE]: TEXT });
    let sealed: () => void = () => undefined;
    const slowSeal = (args: Record<string, unknown>) =>
      new Promise((resolve) => (sealed = () => resolve(seal(String(args.secret)))));
    mockProgram({ ...commands, encrypt_secret: slowSeal }, files);
    render(<FileEditor projectPath="/p" path={FILE} text={TEXT} />);
    const password = screen.getByLabelText('Password') as HTMLInputElement;
    password.focus();
    fireEvent.change(password, { target: { value: 'swordfish' } });
    await act(async () => fireEvent.keyDown(password, { key: 'Enter' }));
    // A browser drops the focus of a field that turns disabled: while sealing it only locks.
    expect([password.disabled, password.readOnly]).toEqual([false, true]);
    await act(async () => sealed());
    expect(document.activeElement).toBe(password);
    await act(async () => fireEvent.keyDown(document.activeElement!, { key: 's', ctrlKey: true }));
    await waitFor(() => expect(unseal(JSON.parse(files.files.get(FILE)!).password)).toBe('swordfish'));
  });

  it('takes a token from a variable of the run as it is', async () => {
    const files = new MemoryFiles({ [FILE]: '' });
    mockProgram(commands, files);
    render(<FileEditor projectPath="/p" path={FILE} text="" />);
    fireEvent.change(screen.getByLabelText('Type'), { target: { value: 'bearer' } });
    fireEvent.click(screen.getByRole('button', { name: 'Use a variable' }));
    fireEvent.change(screen.getByLabelText('Token'), { target: { value: '${accessToken}' } });
    await act(async () => fireEvent.click(saveButton()));
    expect(files.files.get(FILE)).toBe(
      '{\n  "type": "bearer",\n  "prefix": "Bearer",\n  "token": "${accessToken}"\n}\n',
    );
  });

  it('opens a file it cannot read in the JSON view with the reason, and never saves over it', async () => {
    const broken = '{"type": "digest", "realm": "shop"}';
    const files = new MemoryFiles({ [FILE]: broken });
    mockProgram(commands, files);
    render(<FileEditor projectPath="/p" path={FILE} text={broken} />);
    expect(screen.getByRole('alert').textContent).toContain('unknown type "digest"');
    expect(screen.queryByLabelText('Type')).toBeNull();
    expect(screen.getByRole('tab', { name: 'JSON' }).getAttribute('aria-selected')).toBe('true');
    await act(async () => fireEvent.click(saveButton()));
    const alerts = screen.getAllByRole('alert').map((alert) => alert.textContent);
    expect(alerts.some((text) => text?.startsWith('Not saved: ') && text.includes('unknown type'))).toBe(true);
    expect(files.files.get(FILE)).toBe(broken);
  });

  it('seals a secret typed into the JSON view when the file is saved', async () => {
    const plain = '{"type": "apiKey", "key": "X-Key", "value": "k-1"}';
    const files = new MemoryFiles({ [FILE]: plain });
    mockProgram(commands, files);
    render(<FileEditor projectPath="/p" path={FILE} text={plain} />);
    expect(screen.getByRole('status').textContent).toBe(
      'The key value is in the clear here; it is sealed when you save.',
    );
    await act(async () => fireEvent.click(saveButton()));
    await waitFor(() => expect(files.files.get(FILE)).not.toContain('k-1'));
    expect(unseal(JSON.parse(files.files.get(FILE)!).value)).toBe('k-1');
  });
});
