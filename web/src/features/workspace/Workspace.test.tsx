import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { projectPreferenceFileName } from '../../formats/preferences';
import { APP_DATA, MemoryFiles, mockProgram } from '../../test/fixtures';
import type { LocalProject } from '../projects';
import { registerEditor, registerEditorBarItem, type EditorProps } from './extensions';
import { Workspace } from './Workspace';

const project: LocalProject = { name: 'Shop', path: '/work/shop', project_uniq_id: 'p1', mode: 'native' };

function projectFiles(preferences: object, extra: Record<string, string> = {}) {
  return new MemoryFiles({
    [`${APP_DATA}/.preferences/${projectPreferenceFileName(project.path)}`]: JSON.stringify(preferences),
    '/work/shop/test/.keep': '',
    ...extra,
  });
}

const testCase = '/work/shop/test/login.web.tc.zelt';

/** A project whose last session left a test case (shown) and a text file open. */
function openTestCaseAndNotes() {
  mockProgram(
    { get_file_tree: () => ({ name: 'test', path: '', links: [] }), get_repo_status: () => '[]' },
    projectFiles(
      { openFiles: [testCase, '/work/shop/notes.txt'], lastActiveFile: testCase },
      { [testCase]: 'open the page', '/work/shop/notes.txt': 'plain' },
    ),
  );
}

describe('workspace', () => {
  it.each([
    ['[{"a.txt":[8]}]', '1 changed file(s)'],
    ['[{"a.txt":[8]},{"test/b.web.tc.zelt":[9]}]', '2 changed file(s)'],
    ['[]', 'Working copy up to date'],
  ])('shows the changed-files line for the status list %s', async (statusList, line) => {
    const { transport } = mockProgram(
      { get_file_tree: () => ({ name: 'git', path: '', links: [] }), get_repo_status: () => statusList },
      projectFiles({ activeNavTab: 'git' }),
    );
    render(<Workspace project={project} />);
    expect(await screen.findByRole('status')).toHaveProperty('textContent', line);
    expect(transport.callsOf('get_repo_status')).toEqual([{ repoPath: project.path }]);
    // The open section is marked for screen readers too, not only by its colour.
    const marked = screen.getAllByRole('button').filter((button) => button.getAttribute('aria-current') === 'page');
    expect(marked.map((button) => button.dataset.section)).toEqual(['git']);
  });

  it('shows a failed status read as its text, and reads again on a change in the folder', async () => {
    let answer: () => unknown = () => {
      throw new Error('could not find repository');
    };
    const { transport } = mockProgram(
      { get_file_tree: () => ({ name: 'git', path: '', links: [] }), get_repo_status: () => answer() },
      projectFiles({ activeNavTab: 'git' }),
    );
    render(<Workspace project={project} />);
    expect(await screen.findByText('could not find repository')).toBeTruthy();

    answer = () => '[{"x":[2]}]';
    const [watch] = transport.callsOf('plugin:fs-watch|watch');
    act(() => transport.emit(`watcher://debounced-event/${watch.id}`, [{ path: '/work/shop/x', kind: 'any' }]));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('1 changed file(s)'));
  });

  it('opens the last session tabs in the editor registered for their type', async () => {
    openTestCaseAndNotes();
    registerEditor(['WEB_TEST_CASE'], ({ path, text, fileType }: EditorProps) => (
      <div data-testid="web-test-editor">{`${fileType} ${path} ${text}`}</div>
    ));
    render(<Workspace project={project} />);
    expect((await screen.findByTestId('web-test-editor')).textContent).toBe(`WEB_TEST_CASE ${testCase} open the page`);
    expect(screen.getAllByRole('tab').map((tab) => tab.textContent)).toEqual(['login.web.tc.zelt×', 'notes.txt×']);
  });

  it('puts the editor-bar items in the toolbar of an editor that shows them, and above any other', async () => {
    openTestCaseAndNotes();
    registerEditorBarItem({
      id: 'probe',
      Item: ({ path }: EditorProps) => <button>{`Run ${path.split('/').pop()}`}</button>,
    });
    registerEditor(['WEB_TEST_CASE'], ({ barItems }: EditorProps) => <div data-testid="own-toolbar">{barItems}</div>, {
      showsBarItems: true,
    });
    render(<Workspace project={project} />);
    const inToolbar = await screen.findByRole('button', { name: 'Run login.web.tc.zelt' });
    expect(inToolbar.parentElement).toBe(screen.getByTestId('own-toolbar'));

    fireEvent.click(screen.getByRole('button', { name: 'notes.txt' }));
    const above = await screen.findByRole('button', { name: 'Run notes.txt' });
    expect(screen.queryByTestId('own-toolbar')).toBeNull();
    expect(above.nextElementSibling?.textContent).toBe('plain');
  });
});
