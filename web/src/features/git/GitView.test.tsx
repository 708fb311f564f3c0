import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { gitProgram, gitReply as reply } from '../../test/gitProgram';
import { GitView } from './GitView';

function program(overrides: Parameters<typeof gitProgram>[0] = {}) {
  return gitProgram(overrides).transport;
}

// Each test walks through several screens of the view; a busy machine needs more than 5 s.
vi.setConfig({ testTimeout: 20_000 });

async function view(tick = 0) {
  const rendered = render(<GitView projectPath="/p" projectId="p1" changeTick={tick} />);
  await screen.findByText('main');
  return rendered;
}

describe('git view', () => {
  it('says so when the project has no repository and calls nothing else', async () => {
    const mock = program({ find_git_repo: () => '' });
    render(<GitView projectPath="/p" projectId="p1" changeTick={0} />);
    await screen.findByText('No git repository');
    expect(mock.calls.map((c) => c.cmd)).toEqual(['find_git_repo']);
    expect(screen.queryByText('Pull')).toBeNull();
  });

  it('shows staged and unstaged changes, their diff, and stages and commits', async () => {
    const mock = program();
    await view();
    const staged = screen.getByRole('region', { name: 'Staged' });
    const unstaged = screen.getByRole('region', { name: 'Changes' });
    expect(
      within(staged)
        .getAllByRole('listitem')
        .map((li) => li.dataset.path),
    ).toEqual(['a.txt']);
    expect(
      within(unstaged)
        .getAllByRole('listitem')
        .map((li) => [li.dataset.path, li.dataset.kind]),
    ).toEqual([
      ['a.txt', 'modified'],
      ['n.txt', 'untracked'],
    ]);

    fireEvent.click(within(unstaged).getByTitle('modified: a.txt'));
    await screen.findByRole('region', { name: 'Diff of a.txt' });
    expect(mock.callsOf('git_show')).toEqual([
      { repoPath: '/p/.git/', filePath: 'a.txt', option: 'I' },
      { repoPath: '/p/.git/', filePath: '/p/a.txt', option: 'W' },
    ]);

    fireEvent.click(screen.getByLabelText('Stage n.txt'));
    await waitFor(() =>
      expect(mock.callsOf('modify_file_status')).toEqual([
        { repoPath: '/p/.git/', filePath: 'n.txt', action: 'stage' },
      ]),
    );

    fireEvent.change(screen.getByLabelText('Commit message'), { target: { value: 'Add n' } });
    fireEvent.click(screen.getByText('Commit 1 staged'));
    await screen.findByText('Success');
    expect(mock.callsOf('create_commit')).toEqual([{ repoPath: '/p/.git/', commitMessage: 'Add n' }]);
  });

  it('re-reads the status on every change notice', async () => {
    const mock = program();
    const { rerender } = await view();
    const reads = mock.callsOf('get_repo_status').length;
    rerender(<GitView projectPath="/p" projectId="p1" changeTick={1} />);
    rerender(<GitView projectPath="/p" projectId="p1" changeTick={2} />);
    await waitFor(() => expect(mock.callsOf('get_repo_status').length).toBeGreaterThanOrEqual(reads + 2));
  });

  it('asks before discarding, naming what is lost', async () => {
    const mock = program();
    await view();
    fireEvent.click(screen.getByLabelText('Discard a.txt'));
    const dialog = await screen.findByRole('dialog', { name: 'Discard changes' });
    expect(dialog.textContent).toContain('Discard the changes to a.txt? They cannot be recovered.');
    fireEvent.click(within(dialog).getByText('Cancel'));
    expect(mock.callsOf('modify_file_status')).toEqual([]);

    fireEvent.click(screen.getByText('Discard all'));
    const all = await screen.findByRole('dialog', { name: 'Discard changes' });
    expect(all.textContent).toContain('Discard all changes to 1 file(s): a.txt?');
    expect(all.textContent).toContain('New files that git does not track yet are kept (1).');
    fireEvent.click(within(all).getByText('Discard'));
    await waitFor(() =>
      expect(mock.callsOf('modify_file_status')).toEqual([{ repoPath: '/p/.git/', filePath: '.', action: 'discard' }]),
    );
  });

  it('a conflicting pull leads to the conflict view; abort asks first', async () => {
    let conflicted = false;
    const mock = program({
      pull_changes: () => {
        conflicted = true;
        return reply(-2, 'Conflicts found', {
          conflict: [{ path: 'a.txt' }],
          commitMessage: "Merge remote-tracking branch 'origin/main' into main",
        });
      },
      get_repo_status: () => JSON.stringify(conflicted ? [{ 'a.txt': [16] }] : []),
      abort_merge: () => {
        conflicted = false;
        return reply(0, 'Abort Success');
      },
    });
    await view();
    fireEvent.click(screen.getByText('Pull'));
    await screen.findByText('Merge conflicts (1 of 1 left)');
    expect(mock.callsOf('pull_changes')).toEqual([{ repoPath: '/p/.git/', projId: 'p1', branchName: 'main' }]);
    expect((screen.getByLabelText('Merge commit message') as HTMLTextAreaElement).value).toBe(
      "Merge remote-tracking branch 'origin/main' into main",
    );
    expect(screen.getByText('Continue merge').closest('button')!.disabled).toBe(true);

    fireEvent.click(screen.getByText('Abort merge'));
    const dialog = await screen.findByRole('dialog', { name: 'Abort the merge' });
    expect(dialog.textContent).toContain('a.txt go back to the last commit of main');
    expect(mock.callsOf('abort_merge')).toEqual([]);
    fireEvent.click(within(dialog).getByText('Abort merge'));
    await screen.findByText('Abort Success');
    expect(screen.queryByText(/Merge conflicts/)).toBeNull();
  });

  it('shows the progress of a push and the back end message when it fails', async () => {
    let fail: (text: string) => void = () => {};
    program({ push_changes: () => new Promise((_resolve, reject) => (fail = (text) => reject(new Error(text)))) });
    await view();
    fireEvent.click(screen.getByText('Push'));
    expect((await screen.findByRole('status')).textContent).toBe('Pushing main to origin…');
    expect(screen.getByText('Pull').closest('button')!.disabled).toBe(true);
    await act(async () => fail('cannot push non-fastforwardable reference'));
    expect((await screen.findByRole('alert')).textContent).toContain('cannot push non-fastforwardable reference');
  });

  it('stores credentials from the form and never shows a stored secret', async () => {
    let stored: Record<string, string> = {
      username: 'ann',
      password: 'U0VBTEVELXBhc3N3b3Jk',
      api_token: 'U0VBTEVELXRva2Vu',
    };
    const mock = program({
      read_git_creds: () => stored,
      store_creds: (args) => {
        stored = { ...stored, private_key: 'U0VBTEVELWtleQ==', public_key: 'ssh-ed25519 AAAA' };
        return { code: 0, message: `Git Credentials added Successfully${args.passphrase ? '' : ''}` };
      },
    });
    await view();
    fireEvent.click(screen.getByRole('tab', { name: 'Credentials' }));
    await screen.findByText('User name and password (ann)');
    expect(screen.getByRole('region', { name: 'Stored credentials' }).textContent).toContain('API token');

    // An incomplete pair is refused before anything is sent.
    fireEvent.click(screen.getByRole('radio', { name: 'SSH key files' }));
    fireEvent.change(screen.getByLabelText('Public key file'), { target: { value: '/k.pub' } });
    fireEvent.click(screen.getByText('Save'));
    expect((await screen.findByRole('alert')).textContent).toContain('Choose both the public and the private key file');
    expect(mock.callsOf('store_creds')).toEqual([]);

    fireEvent.change(screen.getByLabelText('Private key file'), { target: { value: '/k' } });
    fireEvent.change(screen.getByLabelText('Passphrase (if the key has one)'), { target: { value: 'pp' } });
    fireEvent.click(screen.getByText('Save'));
    await screen.findByText('SSH key pair');
    expect(mock.callsOf('store_creds')).toEqual([
      { projId: 'p1', publicKeyFile: '/k.pub', privateKeyFile: '/k', passphrase: 'pp' },
    ]);
    for (const secret of Object.values(stored).filter((v) => v !== 'ann'))
      expect(document.body.innerHTML).not.toContain(secret);
  });

  it('lists pull requests and asks for the files of one by its number', async () => {
    const mock = program({
      get_prs: () => [
        {
          number: 12,
          title: 'Faster login',
          state: 'open',
          createdAt: 'x',
          updatedAt: 'y',
          htmlUrl: 'u',
          user: 'ann',
          base: 'main',
          head: 'login',
        },
      ],
      get_pr_files: () => [
        {
          sha: 's',
          filename: 'a.txt',
          status: 'modified',
          additions: 2,
          deletions: 1,
          changes: 3,
          blobUrl: '',
          rawUrl: '',
          contentsUrl: '',
          patch: null,
          previousFilename: null,
        },
      ],
    });
    await view();
    fireEvent.click(screen.getByRole('tab', { name: 'Pull requests' }));
    fireEvent.click(screen.getByText('Load pull requests'));
    fireEvent.click(await screen.findByText('#12 Faster login'));
    await screen.findByText('modified +2 −1');
    expect(mock.callsOf('get_pr_files')).toEqual([{ repoPath: '/p/.git/', projId: 'p1', pullNumber: 12 }]);
  });
});
