import { MODULE_COMMANDS } from '../../generated/protocol';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { MemoryFiles, mockProgram } from '../../test/fixtures';
import { NewFileDialog } from './NewFileDialog';

const PROJECT = '/home/tester/shop';

function openDialog(handlers = {}) {
  const files = new MemoryFiles();
  const program = mockProgram(handlers, files);
  const onCreated = vi.fn();
  render(<NewFileDialog projectPath={PROJECT} onClose={() => undefined} onCreated={onCreated} />);
  const type = (name: string) => fireEvent.change(screen.getByRole('textbox'), { target: { value: name } });
  const create = () => act(async () => fireEvent.click(screen.getByRole('button', { name: 'Create' })));
  return { ...program, onCreated, type, create };
}

describe('new file dialog', () => {
  it('creates the file once with its type suffix, not twice', async () => {
    const dialog = openDialog();
    dialog.type('login.web.tc.zelt');
    expect(screen.queryByRole('alert')).toBeNull();
    await dialog.create();
    expect(dialog.onCreated).toHaveBeenCalledWith(`${PROJECT}/test/login.web.tc.zelt`);
    expect([...dialog.files.files.keys()]).toEqual([`${PROJECT}/test/login.web.tc.zelt`]);
  });

  it('says beside the field what is wrong with a name, and creates nothing', async () => {
    const dialog = openDialog();
    dialog.type('a:b');
    expect(screen.getByRole('alert').textContent).toContain('Windows does not allow them');
    expect(screen.getByRole('textbox').getAttribute('aria-describedby')).toBe('new-file-problem');
    dialog.type('');
    expect(screen.queryByRole('alert')).toBeNull();
    await dialog.create();
    expect(screen.getByRole('alert').textContent).toBe('Enter a name for the file.');
    expect(dialog.transport.callsOf(MODULE_COMMANDS['Fs.writeFile'])).toEqual([]);
  });

  it('shows a plain message when the file cannot be written', async () => {
    const dialog = openDialog({
      [MODULE_COMMANDS['Fs.writeFile']]: () => {
        throw new Error(`Fs.writeFile failed: cannot write ${PROJECT}/test/x.web.tc.zelt`);
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    dialog.type('x');
    await dialog.create();
    const shown = screen.getByRole('alert').textContent ?? '';
    expect(shown).toBe('The file could not be created. Check that the project folder can be written to.');
    expect(dialog.onCreated).not.toHaveBeenCalled();
  });
});
