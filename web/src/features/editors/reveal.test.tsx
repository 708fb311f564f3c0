import { MODULE_COMMANDS } from '../../generated/protocol';
import { render, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryFiles, mockProgram } from '../../test/fixtures';
import { FileEditor } from './FileEditor';
import { folderListing } from './listing.testdata';
import { resetIndexes } from './projectIndex';
import { openFromGraph, useReveals } from './reveal';
import { useSessions } from './sessions';

const PROJECT = '/p';
const PAGE = `${PROJECT}/page/auth/login.page.zelt`;
const TEXT =
  '>>summary: Login\n\n==user;CSS;#user;Input;[];[];[];;==\n\n\n' +
  '^^signIn()\n\t--Click on-- {{user}} \n^^\n\n^^signOut()\n\t--Click on-- {{user}} \n^^\n';

function program() {
  const files = new MemoryFiles({ [PAGE]: TEXT, [`${PROJECT}/test/a.web.tc.zelt`]: '' });
  mockProgram({ [MODULE_COMMANDS['Fs.readDir']]: folderListing(files) }, files);
}

beforeEach(() => {
  resetIndexes();
  useSessions.setState({ sessions: {} });
  useReveals.setState({ targets: {} });
  program();
});

describe('opening what the node graph names', () => {
  it('opens the page of a bound function and its editor marks that function', async () => {
    const open = vi.fn();
    await openFromGraph(PROJECT, { kind: 'function', name: 'auth > login > signOut' }, open);
    expect(open).toHaveBeenCalledWith(PAGE);
    render(<FileEditor projectPath={PROJECT} path={PAGE} text={TEXT} />);
    await waitFor(() =>
      expect(document.querySelector('[data-function="signOut"]')?.classList.contains('revealed')).toBe(true),
    );
    expect(document.querySelector('[data-function="signIn"]')?.classList.contains('revealed')).toBe(false);
    expect(useReveals.getState().targets).toEqual({});
  });

  it.each([
    [{ kind: 'function', name: 'auth > login > gone' }, 'auth > login has no function gone'],
    [{ kind: 'function', name: 'auth > nowhere > signIn' }, 'The page of auth > nowhere > signIn does not exist'],
    [{ kind: 'testCase', name: 'test/gone.web.tc.zelt' }, 'The test case test/gone.web.tc.zelt does not exist'],
  ] as const)('refuses %o with a text to show', async (what, text) => {
    const open = vi.fn();
    await expect(openFromGraph(PROJECT, what, open)).rejects.toThrow(text);
    expect(open).not.toHaveBeenCalled();
  });

  it('opens a stored test case by its path in the project', async () => {
    const open = vi.fn();
    await openFromGraph(PROJECT, { kind: 'testCase', name: 'test/a.web.tc.zelt' }, open);
    expect(open).toHaveBeenCalledWith(`${PROJECT}/test/a.web.tc.zelt`);
  });
});
