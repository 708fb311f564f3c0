import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeRecorderHost } from '../../test/fakeRecorderHost';
import { MemoryFiles, mockProgram } from '../../test/fixtures';
import { useReveals } from '../editors/reveal';
import { installToolHost } from '../tools';
import { functionLine } from './MeaningSearch';
import { SearchPanel } from './SearchPanel';

const PAGE = '>>summary: Login\n\n^^signIn(name:text)\n--Go back-- \n^^\n\n^^Web::logOut()\n--Go back-- \n^^\n';

describe('where a found function starts', () => {
  it.each([
    ['signIn', 3],
    ['logOut', 7],
    ['sign', undefined],
  ])('%s at line %s', (name, line) => expect(functionLine(PAGE, name)).toBe(line));
});

describe('the meaning search', () => {
  const project = { name: 'Shop', path: '/p', project_uniq_id: 'p1', mode: 'native' } as never;
  let host: FakeRecorderHost;
  beforeEach(() => {
    useReveals.setState({ targets: {} });
    host = new FakeRecorderHost();
    host.files.set('/data/.dependencies/rmq-vector-db', 'program');
    host.files.set('/p/page/auth/Login.page.zelt', PAGE);
    host.files.set('/p/page/qv__autoheal/x/Skip.page.zelt', PAGE);
    host.files.set('/p/test/web/buy.web.tc.zelt', '>>summary: Buys socks\n\n\n--Go back-- \n');
    installToolHost(host);
    mockProgram({}, new MemoryFiles({ '/p/page/auth/Login.page.zelt': PAGE }));
  });

  const openMeaning = () => {
    const openFile = vi.fn();
    render(<SearchPanel project={project} openFile={openFile} />);
    fireEvent.click(screen.getByRole('tab', { name: 'Meaning' }));
    return openFile;
  };
  const argsOf = (call: number) => host.executed[call].args;

  it('indexes the functions with the session token and shows progress, then what was indexed', async () => {
    let finish: (value: { code: number; stdout: string; stderr: string }) => void = () => undefined;
    host.execute = (tool, args, folder) => {
      host.executed.push({ tool, args, folder });
      return new Promise((resolve) => (finish = resolve));
    };
    openMeaning();
    fireEvent.click(screen.getByRole('button', { name: 'Index functions' }));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('Indexing 2 functions…'));
    expect(host.executed[0].tool).toBe('rmq-vector-db');
    const args = argsOf(0);
    expect(args.slice(0, 9)).toEqual([
      '--token=tok',
      '--reqid',
      'id-1',
      '--action',
      'index',
      '--index',
      'function',
      '--project_path',
      '/p',
    ]);
    expect(args[9]).toBe('--new_data');
    expect(JSON.parse(args[10]).map((doc: { id: string }) => doc.id)).toEqual([
      'auth > Login > signIn',
      'auth > Login > logOut',
    ]);
    expect(args.slice(11)).toEqual(['--reset']);
    await act(async () => finish({ code: 0, stdout: '[[RESULT]] {"status":0,"data":null}', stderr: '' }));
    expect(screen.getByRole('status').textContent).toBe('Indexed 2 functions.');
  });

  it('searches the tests of one type and opens a found function at its line', async () => {
    host.answers['rmq-vector-db'] = (args) => ({
      code: 0,
      stdout: args.includes('test')
        ? '[[RESULT]] {"status":0,"data":[]}'
        : '[[RESULT]] {"status":0,"data":[{"id":"auth > Login > logOut","name":"logOut","file":"page/auth/Login.page.zelt","score":0.8}]}',
      stderr: '',
    });
    const openFile = openMeaning();
    fireEvent.change(screen.getByLabelText('Search by meaning'), { target: { value: 'sign out' } });
    fireEvent.submit(screen.getByLabelText('Search by meaning').closest('form')!);
    const hit = await screen.findByRole('button', { name: /auth > Login > logOut/ });
    expect(argsOf(0).slice(3)).toEqual([
      '--action',
      'search',
      '--index',
      'function',
      '--project_path',
      '/p',
      '--query',
      'sign out',
    ]);
    await act(async () => fireEvent.click(hit));
    expect(openFile).toHaveBeenCalledWith('/p/page/auth/Login.page.zelt');
    expect(useReveals.getState().targets).toEqual({ '/p/page/auth/Login.page.zelt': { line: 7 } });

    fireEvent.click(screen.getByRole('radio', { name: 'Test cases' }));
    fireEvent.change(screen.getByRole('combobox'), { target: { value: 'api' } });
    fireEvent.submit(screen.getByLabelText('Search by meaning').closest('form')!);
    await screen.findByText('No test cases match "sign out". Index the test cases if they changed.');
    expect(argsOf(1).slice(5)).toEqual([
      '--index',
      'test',
      '--project_path',
      '/p',
      '--query',
      'sign out',
      '--test_type',
      'api',
    ]);
  });

  const missing = 'The vector search tool is not installed. Install the helper programs (Dependencies) and try again.';
  const signedOut = 'Sign in to search by meaning: the search tool works with your session.';
  const refusal = { code: 1, stdout: '[[RESULT]] {"status":2,"data":"index missing"}', stderr: '' };
  const silence = { code: 1, stdout: '', stderr: 'Traceback\nModuleNotFoundError: torch' };
  it.each([
    [
      'the tool is missing',
      (h: FakeRecorderHost) => h.files.delete('/data/.dependencies/rmq-vector-db'),
      missing,
      missing,
    ],
    ['nobody is signed in', (h: FakeRecorderHost) => (h.token = null), signedOut, signedOut],
    [
      'the tool refuses',
      (h: FakeRecorderHost) => (h.answers['rmq-vector-db'] = refusal),
      'Indexing failed: index missing',
      'index missing',
    ],
    [
      'the tool answers nothing',
      (h: FakeRecorderHost) => (h.answers['rmq-vector-db'] = silence),
      'Indexing failed: The search tool gave no answer. Traceback ModuleNotFoundError: torch',
      'The search tool gave no answer. Traceback ModuleNotFoundError: torch',
    ],
  ])('says so when %s, for indexing and for searching', async (_, arrange, indexError, searchError) => {
    arrange(host);
    openMeaning();
    fireEvent.click(screen.getByRole('button', { name: 'Index functions' }));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe(indexError));
    fireEvent.change(screen.getByLabelText('Search by meaning'), { target: { value: 'x' } });
    fireEvent.submit(screen.getByLabelText('Search by meaning').closest('form')!);
    await waitFor(() => expect(screen.getAllByRole('alert').at(-1)?.textContent).toBe(`Search failed: ${searchError}`));
  });
});
