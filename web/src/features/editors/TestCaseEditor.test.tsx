import { MODULE_COMMANDS } from '../../generated/protocol';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it } from 'vitest';
import { MemoryFiles, mockProgram } from '../../test/fixtures';
import { FileEditor } from './FileEditor';
import { folderListing } from './listing.testdata';
import { resetIndexes } from './projectIndex';
import { useSessions } from './sessions';

const PROJECT = '/p';
const TEST_CASE = `${PROJECT}/test/login.web.tc.zelt`;
const PAGE = '>>summary: Login\n\n==user;CSS;#user;Input;[];[];[];;==\n\n';

function header(summary = 'Sign in') {
  return [
    '>>testDataType: NONE',
    `>>summary: ${summary}`,
    '>>tags: ',
    '>>feature: ',
    '>>ticketUrl: ',
    '>>testCaseId: ',
    '>>importSource: ',
    '>>priority: ',
    '>>aiRequestId: ',
    '',
    '',
  ].join('\n');
}

function open(text: string, handlers: Parameters<typeof mockProgram>[0] = {}, page = PAGE) {
  const files = new MemoryFiles({ [TEST_CASE]: text, [`${PROJECT}/page/Login.page.zelt`]: page });
  const { transport } = mockProgram({ [MODULE_COMMANDS['Fs.readDir']]: folderListing(files), ...handlers }, files);
  render(<FileEditor projectPath={PROJECT} path={TEST_CASE} text={text} />);
  return { files, transport };
}

beforeEach(() => {
  resetIndexes();
  useSessions.setState({ sessions: {} });
});

describe('the test case editor', () => {
  it('shows the steps with their notes once the project is read', async () => {
    open(`${header()}--Click on-- {{Login > user}}\n--Click on-- {{Login > nobody}}\n\n`);
    expect(await screen.findByText('Element "Login > nobody" not found!')).toBeTruthy();
    expect(screen.getAllByRole('alert')).toHaveLength(1);
    expect(screen.getByText('Login > user').getAttribute('data-chip')).toBe('element');
  });

  it('adds a step by typing, fills its part and saves the exact text', async () => {
    const user = userEvent.setup();
    const { files } = open(`${header()}--Click on-- {{Login > user}}\n\n`);
    await user.click(screen.getByLabelText('Add a step'));
    await user.keyboard('open url');
    await user.keyboard('{Enter}');
    const input = await screen.findByRole('textbox', { name: 'url' });
    await user.type(input, 'https://example.test{Enter}');
    expect(screen.getByRole('button', { name: 'Save •' })).toBeTruthy();
    fireEvent.keyDown(screen.getByLabelText('Steps'), { key: 's', ctrlKey: true });
    await waitFor(() =>
      expect(files.files.get(TEST_CASE)).toBe(
        `${header()}\n--Click on-- {{Login > user}} \n--Open URL-- [[https://example.test]] \n\n`,
      ),
    );
    expect(screen.getByRole('button', { name: 'Saved' })).toBeTruthy();
  });

  it("refuses to save an invalid line with the reader's text and leaves the file alone", async () => {
    const text = `${header()}--Click on-- {{Login > user}}\n\n`;
    const { files, transport } = open(text);
    await userEvent.setup().click(screen.getByRole('tab', { name: 'Source' }));
    const source = useSessions.getState();
    act(() => source.edit(TEST_CASE, `${text}Click the button\n`));
    await userEvent.setup().click(screen.getByRole('button', { name: 'Save •' }));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Not saved: Invalid Step!! Line should begin with -- OR __ OR :: OR #',
    );
    expect(files.files.get(TEST_CASE)).toBe(text);
    expect(transport.callsOf(MODULE_COMMANDS['Fs.writeFile'])).toEqual([]);
  });

  it('undoes and redoes edits of the list, and the tab is clean again at the saved text', async () => {
    const user = userEvent.setup();
    open(`${header()}--Click on-- {{Login > user}}\n--Open URL-- [[x]]\n\n`);
    await user.click(screen.getAllByRole('button', { name: 'Delete step' })[0]);
    expect(screen.queryByText('Login > user')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Undo' }));
    expect(screen.getByText('Login > user')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Saved' })).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Redo' }));
    expect(screen.queryByText('Login > user')).toBeNull();
  });

  it('replaces a selected run of steps with the proposed call of a page function, arguments filled', async () => {
    const user = userEvent.setup();
    const page = `${PAGE}^^signIn(name:text)\n\t--Input value-- ::name:: --into-- {{user}} \n\t--Click on-- {{user}} \n^^\n`;
    const steps = [
      '--Open URL-- [[https://shop.test]]',
      '--Input value-- [[ann]] --into-- {{Login > user}}',
      '--Click on-- {{Login > user}}',
    ];
    const { transport, files } = open(
      `${header()}${steps.join('\n')}\n\n`,
      {
        get_candidate_fns: () => [
          {
            startIdx: 1,
            endIdx: 3,
            funcName: 'Login > signIn',
            filepath: `${PROJECT}/page/Login.page.zelt`,
            dependencies: [],
          },
        ],
      },
      page,
    );
    await screen.findByText('https://shop.test');
    fireEvent.click(screen.getByText('Input value'));
    fireEvent.click(screen.getByText('Click on'), { shiftKey: true });
    expect(screen.getByText('Steps 2–3 selected')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Extract to function…' }));
    await user.click(await screen.findByRole('button', { name: 'Replace with calls' }));
    const [query] = transport.callsOf('get_candidate_fns') as Record<string, unknown>[];
    expect(query.testSteps).toEqual(['input_value', 'click_on_element']);
    expect(query.projPath).toBe(PROJECT);
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.keyDown(screen.getByLabelText('Steps'), { key: 's', ctrlKey: true });
    await waitFor(() =>
      expect(files.files.get(TEST_CASE)).toBe(
        `${header()}\n--Open URL-- [[https://shop.test]] \n__Login > signIn__ (([[ann]])) \n\n`,
      ),
    );
  });

  it('adds a code block, edits its lines and saves it between its keys', async () => {
    const user = userEvent.setup();
    const { files } = open(`${header()}--Click on-- {{Login > user}}\n\n`);
    await screen.findByText('Login > user');
    await user.click(screen.getByRole('button', { name: '+ Code' }));
    fireEvent.change(screen.getByLabelText('Code lines'), { target: { value: 'const a = 1;\n}<' } });
    await user.click(screen.getByRole('button', { name: 'Done' }));
    expect(screen.getByRole('alert').textContent).toBe('A line "}<" would end the code block');
    fireEvent.change(screen.getByLabelText('Code lines'), { target: { value: 'const a = 1;\nconsole.log(a);' } });
    await user.click(screen.getByRole('button', { name: 'Done' }));
    expect(screen.getByText('Code block (2 lines)')).toBeTruthy();
    fireEvent.keyDown(screen.getByLabelText('Steps'), { key: 's', ctrlKey: true });
    await waitFor(() =>
      expect(files.files.get(TEST_CASE)).toBe(
        `${header()}\n--Click on-- {{Login > user}} \n>{\nconst a = 1;\nconsole.log(a);\n}<\n\n`,
      ),
    );
  });
});
