import { MODULE_COMMANDS } from '../../generated/protocol';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it } from 'vitest';
import { MemoryFiles, mockProgram } from '../../test/fixtures';
import { FileEditor } from './FileEditor';
import { resetIndexes } from './projectIndex';
import { useSessions } from './sessions';

const PROJECT = '/p';
const PAGE = `${PROJECT}/page/login.page.zelt`;
const TEXT = [
  '>>summary: Login',
  '',
  '==user;CSS;#user;Input;[];[];[];;==',
  '==row;XPATH;//tr[${n}];;[];[];[];;==',
  '',
  '',
  '^^signIn(name:text)',
  '\t--Click on-- {{user}} ',
  '^^',
  '',
].join('\n');

const row = (id: number, file_path: string) => ({
  id,
  node_id: `n${id}`,
  label: file_path.split(' > ').pop(),
  file_path,
  status: '1',
  function_arguments: [],
});

function open(withGraph: boolean, snaps = '{}') {
  const initial: Record<string, string> = {
    [PAGE]: TEXT,
    [`${PROJECT}/page/qv__autoheal/login/qv__snaps.json`]: snaps,
  };
  if (withGraph) initial[`${PROJECT}/database.db`] = '';
  const files = new MemoryFiles(initial);
  const { transport } = mockProgram(
    {
      [MODULE_COMMANDS['Fs.readDir']]: () => [],
      // Files and folders alike, as the window's file module renames them.
      [MODULE_COMMANDS['Fs.rename']]: (args) => {
        const [from, to] = [String(args.oldPath), String(args.newPath)];
        for (const [path, text] of [...files.files]) {
          if (path !== from && !path.startsWith(`${from}/`)) continue;
          files.files.delete(path);
          files.files.set(to + path.slice(from.length), text);
        }
        return null;
      },
      find_functions: (args) => (args.name === 'login > signIn' ? [row(3, 'login > signIn')] : []),
      find_functions_in_files: () => [row(3, 'login > signIn'), row(4, 'login_old > signIn')],
      update_fnnodes_by_id: () => null,
      update_test_case_path: () => null,
    },
    files,
  );
  const moved: (string | null)[] = [];
  render(<FileEditor projectPath={PROJECT} path={PAGE} text={TEXT} onMoved={(_from, to) => moved.push(to)} />);
  return { files, transport, moved };
}

beforeEach(() => {
  resetIndexes();
  useSessions.setState({ sessions: {} });
});

describe('the page editor', () => {
  it("shows the runner's self-healed locator beside its element and takes it on request", async () => {
    const snaps = {
      user: {
        element: 'user',
        locatorType: 'XPATH',
        healedLocator: '//input[@name="user"]',
        screenshot: 'x'.repeat(400),
      },
    };
    open(false, JSON.stringify(snaps));
    const note = await screen.findByText('healed');
    const row = note.closest('tr')!;
    expect(row.getAttribute('data-element')).toBe('user');
    expect(row.querySelector('[data-healed]')?.getAttribute('title')).not.toContain('xxxx');
    fireEvent.click(screen.getByRole('button', { name: 'Use' }));
    expect(screen.getByLabelText('locator of user')).toHaveProperty('value', '//input[@name="user"]');
    expect(screen.queryByRole('button', { name: 'Use' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Save •' })).toBeTruthy();
  });

  it('shows the elements with their locator parameters and the functions with their steps', () => {
    open(false);
    expect(screen.getByLabelText('locator of row')).toHaveProperty('value', '//tr[${n}]');
    expect(screen.getByText('n').className).toContain('chip-variable');
    expect(screen.getByLabelText('Function name')).toHaveProperty('value', 'signIn');
    expect(screen.getByText('user').getAttribute('data-chip')).toBe('element');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it("moves the bound nodes to a function's new name on save", async () => {
    const { transport, files } = open(true);
    fireEvent.change(screen.getByLabelText('Function name'), { target: { value: 'logIn' } });
    await userEvent.setup().click(screen.getByRole('button', { name: 'Save •' }));
    await waitFor(() => expect(transport.callsOf('update_fnnodes_by_id')).toHaveLength(1));
    expect(files.files.get(PAGE)).toContain('^^logIn(name:text)');
    expect(transport.callsOf('find_functions')).toEqual([{ projPath: PROJECT, name: 'login > signIn' }]);
    expect(transport.callsOf('update_fnnodes_by_id')[0]).toEqual({
      projPath: PROJECT,
      updatedParams: {
        fn_id: 3,
        file_path: 'login > logIn',
        label: 'logIn',
        function_arguments: [{ name: 'name', type: 'text', value: '' }],
      },
    });
  });

  it('leaves the nodes alone in a project without a node graph', async () => {
    const { transport } = open(false);
    fireEvent.change(screen.getByLabelText('Function name'), { target: { value: 'logIn' } });
    await userEvent.setup().click(screen.getByRole('button', { name: 'Save •' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Saved' })).toBeTruthy());
    expect(transport.callsOf('find_functions')).toEqual([]);
  });

  it('deletes the page with its self-healing data after confirmation, unbinding only its own nodes', async () => {
    const user = userEvent.setup();
    const { transport, files, moved } = open(true);
    await user.click(screen.getByRole('button', { name: 'Delete…' }));
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(moved).toEqual([null]));
    expect(files.files.has(PAGE)).toBe(false);
    expect(files.exists(`${PROJECT}/page/qv__autoheal/login`)).toBe(false);
    expect(transport.callsOf('find_functions_in_files')).toEqual([{ projPath: PROJECT, filePath: 'login' }]);
    expect(transport.callsOf('update_fnnodes_by_id')).toEqual([
      { projPath: PROJECT, updatedParams: { fn_id: 3, status: '0', file_path: '', function_arguments: [] } },
    ]);
    expect(transport.callsOf('update_test_case_path')).toEqual([{ projPath: PROJECT, newValue: '', nodeId: 'n3' }]);
  });

  it('renames the page and its self-healing folder, and refuses a name with folders', async () => {
    const user = userEvent.setup();
    const { files, moved, transport } = open(true);
    await user.click(screen.getByRole('button', { name: 'Rename…' }));
    const input = screen.getByLabelText('New name');
    await user.clear(input);
    await user.type(input, 'a/b{Enter}');
    expect(screen.getByText('Enter a name without folders.').getAttribute('role')).toBe('alert');
    await user.clear(input);
    await user.type(input, 'signin{Enter}');
    await waitFor(() => expect(moved).toEqual([`${PROJECT}/page/signin.page.zelt`]));
    expect(files.files.get(`${PROJECT}/page/signin.page.zelt`)).toBe(TEXT);
    expect(files.files.get(`${PROJECT}/page/qv__autoheal/signin/qv__snaps.json`)).toBe('{}');
    expect(transport.callsOf('update_fnnodes_by_id').map((c) => c.updatedParams)).toEqual([
      { fn_id: 3, file_path: 'signin > signIn' },
    ]);
  });
});
