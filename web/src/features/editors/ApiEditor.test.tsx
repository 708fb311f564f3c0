import { MODULE_COMMANDS } from '../../generated/protocol';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, expect, it } from 'vitest';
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
