import { MODULE_COMMANDS } from '../../generated/protocol';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { MemoryFiles, mockProgram } from '../../test/fixtures';
import { FileEditor } from './FileEditor';
import { resetIndexes } from './projectIndex';
import { useSessions } from './sessions';

const FILE = '/p/api/users.api.zelt';
const TEXT =
  '>>summary: Users\n\n\n^^getUser(id:number)\n{\n    "method": "GET",\n    "baseUrl": "https://api.test",\n    "path": "/users/${id}",\n    "request": {},\n    "responses": [],\n    "argumnets": [],\n    "api_docs": "",\n    "valid_body": true\n}\n^^\n';

beforeEach(() => {
  resetIndexes();
  useSessions.setState({ sessions: {} });
});

it('edits an API in its form and keeps a field that is not JSON out of the file', async () => {
  const files = new MemoryFiles({ [FILE]: TEXT });
  mockProgram({ [MODULE_COMMANDS['Fs.readDir']]: () => [] }, files);
  render(<FileEditor projectPath="/p" path={FILE} text={TEXT} />);
  expect(screen.getByLabelText('Method')).toHaveProperty('value', 'GET');
  fireEvent.change(screen.getByLabelText('Base address'), { target: { value: 'http://127.0.0.1:9' } });
  fireEvent.change(screen.getByLabelText('Responses'), { target: { value: '[{"status": ' } });
  expect(screen.getByText('Unexpected end of JSON input').className).toBe('error');
  fireEvent.click(screen.getByRole('button', { name: 'Save •' }));
  await waitFor(() => expect(files.files.get(FILE)).toBe(TEXT.replace('https://api.test', 'http://127.0.0.1:9')));
});

describe('the authorization an API is sent with', () => {
  const AUTH_TEXT = TEXT.replace(
    '"valid_body": true',
    '"valid_body": true,\n    "authFile": "api-auth/admin.auth.zelt"',
  );
  const project = (text: string) =>
    new MemoryFiles({
      [FILE]: text,
      '/p/api-auth/admin.auth.zelt': '{\n  "type": "none"\n}\n',
      '/p/api-auth/team/ops.auth.zelt': '{\n  "type": "none"\n}\n',
      '/p/api-auth/notes.txt': '',
    });
  const authSelect = () => screen.getByLabelText('Authorization') as HTMLSelectElement;
  const optionsOf = (select: HTMLSelectElement) => [...select.options].map((option) => option.text);

  it("offers the project's authorization files, saves the choice, and undoes it", async () => {
    const files = project(TEXT);
    mockProgram({}, files);
    const opened: string[] = [];
    render(<FileEditor projectPath="/p" path={FILE} text={TEXT} openFile={(path) => opened.push(path)} />);
    await waitFor(() => expect(optionsOf(authSelect())).toEqual(['None', 'admin', 'team/ops']));
    expect(authSelect().value).toBe('none');
    expect(screen.queryByRole('button', { name: /^Open / })).toBeNull();

    fireEvent.change(authSelect(), { target: { value: 'file:api-auth/admin.auth.zelt' } });
    expect(screen.getByRole('button', { name: 'Save •' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Open admin' }));
    expect(opened).toEqual(['/p/api-auth/admin.auth.zelt']);

    fireEvent.keyDown(authSelect(), { key: 's', ctrlKey: true });
    await waitFor(() => expect(files.files.get(FILE)).toBe(AUTH_TEXT));
    expect(screen.getByRole('button', { name: 'Saved' })).toBeTruthy();

    // The select keeps the keyboard after a choice: undo and redo work from it.
    fireEvent.keyDown(authSelect(), { key: 'z', ctrlKey: true });
    expect(authSelect().value).toBe('none');
    fireEvent.keyDown(authSelect(), { key: 'z', ctrlKey: true, shiftKey: true });
    expect(authSelect().value).toBe('file:api-auth/admin.auth.zelt');
  });

  it.each([
    [
      'a missing file',
      'api-auth/gone.auth.zelt',
      'gone (missing)',
      'The authorization file api-auth/gone.auth.zelt does not exist',
    ],
    ['an empty name', '', '"" (missing)', 'The authorization names no file'],
  ])(
    'shows %s as an error beside the field and keeps it on save until another is chosen',
    async (_, name, label, error) => {
      const missing = AUTH_TEXT.replace('api-auth/admin.auth.zelt', name);
      const files = project(missing);
      mockProgram({}, files);
      render(<FileEditor projectPath="/p" path={FILE} text={missing} openFile={() => undefined} />);
      await waitFor(() => expect(optionsOf(authSelect())).toEqual(['None', label, 'admin', 'team/ops']));
      expect(authSelect().value).toBe(`file:${name}`);
      expect(screen.getByRole('alert').textContent).toBe(error);
      expect(screen.queryByRole('button', { name: /^Open / })).toBeNull();

      fireEvent.change(screen.getByLabelText('Path'), { target: { value: '/people/${id}' } });
      fireEvent.click(screen.getByRole('button', { name: 'Save •' }));
      await waitFor(() => expect(files.files.get(FILE)).toBe(missing.replace('/users/', '/people/')));

      fireEvent.change(authSelect(), { target: { value: 'none' } });
      expect(screen.queryByRole('alert')).toBeNull();
      fireEvent.click(screen.getByRole('button', { name: 'Save •' }));
      await waitFor(() => expect(files.files.get(FILE)).toBe(TEXT.replace('/users/', '/people/')));
    },
  );
});
