// Each wrapper's decoder against the real back end's replies: a real git repository made with
// git, real project folders, the driver's own settings file.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { setTransport } from '../shell/transport';
import { HeadlessTransport, headlessAvailable } from '../test/headless';
import * as account from './account';
import { BackendError } from './errors';
import { findGitRepo, getRepoStatus } from './git';
import * as platform from './platform';
import { getFileTree } from './project';

describe.skipIf(!headlessAvailable())('back-end wrappers against kestrafin-headless', () => {
  let driver: HeadlessTransport;
  let folder = '';
  beforeAll(() => {
    driver = new HeadlessTransport();
    folder = mkdtempSync(join(tmpdir(), 'kestrafin-wrappers-'));
  });
  afterAll(async () => {
    await driver.close();
    rmSync(folder, { recursive: true, force: true });
  });
  beforeEach(() => setTransport(driver));

  function git(repo: string, ...args: string[]) {
    execFileSync('git', ['-c', 'user.name=Tester', '-c', 'user.email=tester@example.test', ...args], { cwd: repo });
  }

  it('reads the status list of a working copy with changes, and the repository around a folder', async () => {
    const repo = join(folder, 'repo');
    mkdirSync(join(repo, 'test'), { recursive: true });
    git(folder, 'init', '-q', repo);
    writeFileSync(join(repo, 'a.txt'), 'one\n');
    git(repo, 'add', 'a.txt');
    git(repo, 'commit', '-q', '-m', 'first');
    writeFileSync(join(repo, 'a.txt'), 'two\n');
    writeFileSync(join(repo, 'test', 'new.web.tc.zelt'), '');

    const changes = await getRepoStatus(repo);
    expect(changes.sort((x, y) => x.path.localeCompare(y.path))).toEqual([
      { path: 'a.txt', statuses: [9] },
      { path: 'test/new.web.tc.zelt', statuses: [8] },
    ]);
    git(repo, 'add', '-A');
    git(repo, 'commit', '-q', '-m', 'second');
    expect(await getRepoStatus(repo)).toEqual([]);

    expect(await findGitRepo(join(repo, 'test'))).toBe(`${repo}/.git/`);
    expect(await findGitRepo(folder)).toBeNull();
  });

  it('turns a failed git call into a BackendError', async () => {
    const failure = await getRepoStatus(join(folder, 'no-such-repo')).catch((error) => error);
    expect(failure).toBeInstanceOf(BackendError);
    expect(failure).toMatchObject({ command: 'get_repo_status' });
    expect(failure.message).not.toBe('');
  });

  it('lists a project folder as tree nodes of the asked file types', async () => {
    const project = join(folder, 'project');
    mkdirSync(join(project, 'test', 'checkout'), { recursive: true });
    writeFileSync(join(project, 'test', 'search.api.tc.zelt'), '');
    writeFileSync(join(project, 'test', 'notes.txt'), '');
    writeFileSync(join(project, 'test', 'checkout', 'pay.web.tc.zelt'), '');
    const nodes = await getFileTree({
      dirPath: join(project, 'test'),
      fileTypes: { API_TEST_CASE: '.api.tc.zelt', WEB_TEST_CASE: '.web.tc.zelt', DIR: '' },
      expandPreferences: [join(project, 'test', 'checkout')],
    });
    expect(nodes.map((node) => node.name).sort()).toEqual(['checkout', 'search.api.tc.zelt']);
    const checkout = nodes.find((node) => node.name === 'checkout')!;
    expect(checkout.links?.map((node) => node.name)).toEqual(['pay.web.tc.zelt']);
    // A missing folder is an empty tree.
    expect(await getFileTree({ dirPath: join(project, 'missing'), fileTypes: {}, expandPreferences: [] })).toEqual([]);
  });

  it('keeps the sign-in record and reads it back', async () => {
    await account.saveToken({ access_token: 'a1', refresh_token: 'r1', token_type: 'Bearer' });
    expect(await account.readToken()).toMatchObject({ access_token: 'a1', refresh_token: 'r1' });
    await account.saveToken({});
    expect(await account.readToken()).toEqual({});
    await account.resetPingValues();
  });

  it('reads the machine facts', async () => {
    expect(await platform.machineName()).not.toBe('');
    const architecture = await platform.systemArchitecture();
    // Read as its two halves; only macOS tells its runtime architecture.
    expect(architecture?.build).toMatch(/^(x86_64|aarch64|arm64)$/);
    expect(typeof architecture?.runtime).toBe('string');
  });
});
