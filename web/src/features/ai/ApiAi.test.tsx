import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import {
  emptyApiDefinition,
  emptyMetadata,
  readApiFile,
  readTestCase,
  writeApiFile,
  writeTestCase,
} from '../../formats/steps';
import { AI_CANCELLED, AI_CONNECT_FAILURE, type AiMessage } from '../../services/aiService';
import { MemoryFiles, mockProgram } from '../../test/fixtures';
import { FileEditor, useSessions } from '../editors';
import { ApiAiButton } from './ApiAi';
import type { ApiAiHost } from './apiGenerate';

const project = { name: 'Shop', path: '/p', project_uniq_id: 'p-1' } as never;
const API_PATH = '/p/api/users.api.zelt';
const CASE_PATH = '/p/test/users.api.tc.zelt';
const apiText = writeApiFile({
  apis: [
    {
      name: 'login',
      params: [],
      definition: {
        ...emptyApiDefinition(),
        method: 'POST',
        path: '/login',
        request: { headers: { Authorization: 'Bearer real-secret' } },
      },
    },
    { name: 'me', params: [], definition: { ...emptyApiDefinition(), path: '/me' } },
  ],
});
const caseText = writeTestCase(
  { metadata: { ...emptyMetadata(), summary: 'Users' }, manualSteps: [], steps: [] },
  { testCaseType: 'api' },
);

/** A fake AI client: answers each request from `answers` in turn; `hold` keeps one pending until cancelled. */
function fakeHost(answers: AiMessage[], options: { hold?: boolean } = {}) {
  const asked: { path: string; request: Record<string, unknown> }[] = [];
  const calls: string[] = [];
  const host: ApiAiHost = {
    async askAi(path, request, onMessage, signal) {
      asked.push({ path, request });
      onMessage?.({ progress: 1 });
      if (options.hold) {
        return new Promise((resolve) => signal?.addEventListener('abort', () => resolve({ ...AI_CANCELLED })));
      }
      return answers[asked.length - 1] ?? {};
    },
    imageToBase64: async () => '',
    createAiLog: async (projectId, stage, credits) => void calls.push(`log ${projectId} ${stage} ${credits}`),
    track: (event, properties) => void calls.push(`track ${event} ${JSON.stringify(properties)}`),
    currentText: (path) => useSessions.getState().sessions[path]?.text,
    propose: (path, text) => useSessions.getState().edit(path, text),
    apiFiles: async () => [{ file: 'api/users.api.zelt', text: apiText }],
  };
  return { host, asked, calls };
}

function openHelper(host: ApiAiHost, path: string, fileType: string, text: string) {
  render(
    <ApiAiButton
      project={project}
      path={path}
      text={text}
      fileType={fileType}
      openFile={() => undefined}
      host={host}
    />,
  );
  fireEvent.click(screen.getByRole('button', { name: /Prepare APIs|Cases for APIs/ }));
  return screen.getByRole('dialog');
}

beforeEach(() => {
  useSessions.setState({ sessions: {} });
});

describe('API helpers on an API file', () => {
  it('prepares the chosen APIs: masked request, the change in the editor unsaved and undoable, one log', async () => {
    mockProgram({ 'module:Fs|readDir': () => [] }, new MemoryFiles({ [API_PATH]: apiText }));
    const { host, asked, calls } = fakeHost([
      {
        last_chunk: true,
        credits: 2,
        data: {
          apis: [
            {
              name: 'users > login',
              path: '/v2/login',
              request: { headers: { Authorization: '[redacted]', Accept: 'json' } },
            },
          ],
        },
      },
    ]);
    render(<FileEditor projectPath="/p" path={API_PATH} text={apiText} />);
    const dialog = openHelper(host, API_PATH, 'APIS', apiText);
    expect(await within(dialog).findByText('(2 of 2 chosen)')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('checkbox', { name: /me/ }));
    await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: 'Generate' })));

    expect(asked).toEqual([
      {
        path: '/api/v1/ws/pre_processing_api',
        request: {
          project_id: 'p-1',
          test_case_type: 'api',
          apis: [
            {
              name: 'users > login',
              params: [],
              definition: expect.objectContaining({ request: { headers: { Authorization: '[redacted]' } } }),
            },
          ],
        },
      },
    ]);
    expect(JSON.stringify(asked)).not.toContain('real-secret');
    expect(calls).toEqual(['track generate_automation_clicked {"task":"prepare"}', 'log p-1 api_pre_processing 2']);
    expect(screen.queryByRole('dialog')).toBeNull();

    const edited = readApiFile(useSessions.getState().sessions[API_PATH].text);
    expect(edited.apis[0].definition).toMatchObject({
      path: '/v2/login',
      request: { headers: { Authorization: 'Bearer real-secret', Accept: 'json' } },
    });
    expect(screen.getAllByLabelText('Path').map((input) => (input as HTMLInputElement).value)).toEqual([
      '/v2/login',
      '/me',
    ]);
    expect(screen.getByRole('button', { name: 'Save •' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    expect(screen.getAllByLabelText('Path').map((input) => (input as HTMLInputElement).value)).toEqual([
      '/login',
      '/me',
    ]);
  });

  it('shows the estimate in the dialog and changes nothing', async () => {
    const { host, calls } = fakeHost([{ last_chunk: true, data: { max_test_cases: 12 } }]);
    const dialog = openHelper(host, API_PATH, 'APIS', apiText);
    fireEvent.change(within(dialog).getByRole('combobox'), { target: { value: 'estimate' } });
    await within(dialog).findByText('(2 of 2 chosen)');
    await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: 'Estimate' })));
    expect(within(dialog).getByText('About 12 test cases for 2 APIs.')).toBeTruthy();
    expect(useSessions.getState().sessions[API_PATH]).toBeUndefined();
    expect(calls.at(-1)).toBe('log p-1 estimate_test_cases 0');
  });
});

describe('API helpers on an API test case', () => {
  beforeEach(() => useSessions.getState().open(CASE_PATH, caseText));

  it('asks once for each chosen API, logs each stage and adds the cases as steps to review', async () => {
    const { host, asked, calls } = fakeHost([
      {
        last_chunk: true,
        data: { test_cases: [{ name: 'Login with a number as user', arguments: ['7'], expected_status: 400 }] },
      },
      {
        last_chunk: true,
        data: { test_cases: [{ name: 'Me without a token', steps: ['--Call API-- {{users > me}}'] }] },
      },
    ]);
    const dialog = openHelper(host, CASE_PATH, 'API_TEST_CASE', caseText);
    await waitFor(() => expect(within(dialog).getAllByRole('checkbox')).toHaveLength(2));
    expect(within(dialog).getByRole('button', { name: 'Generate' })).toHaveProperty('disabled', true);
    fireEvent.change(within(dialog).getByLabelText('Filter APIs'), { target: { value: 'users' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Choose all shown' }));
    fireEvent.change(within(dialog).getByRole('spinbutton'), { target: { value: '3' } });
    await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: 'Generate' })));

    expect(
      asked.map(({ path, request }) => [path, (request.apis as { name: string }[])[0].name, request.max_test_cases]),
    ).toEqual([
      ['/api/v1/ws/generate_invalid_type_tc', 'users > login', 3],
      ['/api/v1/ws/generate_invalid_type_tc', 'users > me', 3],
    ]);
    expect(calls.filter((call) => call.startsWith('log'))).toEqual([
      'log p-1 invalid_type_cases 0',
      'log p-1 invalid_type_cases 0',
    ]);
    const file = readTestCase(useSessions.getState().sessions[CASE_PATH].text, { testCaseType: 'api' });
    expect(file.steps.map((step) => step.syntaxKey ?? step.kind)).toEqual([
      'comment',
      'call_api',
      'verify_http_response_status',
      'comment',
      'call_api',
    ]);
  });

  it('shows the service’s failure text exactly and lands nothing', async () => {
    const { host, calls } = fakeHost([
      { last_chunk: true, data: { test_cases: [{ name: 'a', status: 400 }] } },
      { ...AI_CONNECT_FAILURE },
    ]);
    const dialog = openHelper(host, CASE_PATH, 'API_TEST_CASE', caseText);
    fireEvent.change(within(dialog).getByRole('combobox'), { target: { value: 'query-header' } });
    await waitFor(() => expect(within(dialog).getAllByRole('checkbox')).toHaveLength(2));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Choose all' }));
    await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: 'Generate' })));
    expect(within(dialog).getByRole('alert').textContent).toBe('Could not connect to AI server.');
    expect(useSessions.getState().sessions[CASE_PATH].text).toBe(caseText);
    expect(calls.filter((call) => call.startsWith('log'))).toEqual(['log p-1 query_header_cases 0']);
  });

  it('a cancel while the service works ends the run with nothing changed and no log', async () => {
    const { host, calls } = fakeHost([], { hold: true });
    const dialog = openHelper(host, CASE_PATH, 'API_TEST_CASE', caseText);
    fireEvent.change(within(dialog).getByRole('combobox'), { target: { value: 'schema' } });
    await waitFor(() => expect(within(dialog).getAllByRole('checkbox')).toHaveLength(2));
    fireEvent.click(within(dialog).getByRole('checkbox', { name: /users > me/ }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Generate' }));
    await waitFor(() =>
      expect(within(dialog).getByRole('status').textContent).toBe(
        'Asking the AI service… API 1 of 1: users > me. 1 update.',
      ),
    );
    await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' })));
    expect(within(dialog).getByRole('status').textContent).toBe('Cancelled — nothing was changed.');
    expect(useSessions.getState().sessions[CASE_PATH].text).toBe(caseText);
    expect(calls.some((call) => call.startsWith('log'))).toBe(false);
  });
});
