import { describe, expect, it } from 'vitest';
import { FakeHost } from '../runner/fakeHost';
import {
  changeMobileDependencies,
  checkMobileDependencies,
  checkMobilePorts,
  checkWebLibraries,
  mobileAppDetails,
  testDbConnection,
  vectorSearch,
} from './commands';

const ok = (stdout: string) => ({ code: 0, stdout, stderr: '' });

describe('set-up and utility actions', () => {
  it.each([
    ['web libraries', (host: FakeHost) => checkWebLibraries(host, '/p'), 'Error checking web libraries'],
    [
      'mobile dependencies',
      (host: FakeHost) => checkMobileDependencies(host, '/p'),
      'Error getting mobile dependency details',
    ],
    [
      'app details',
      (host: FakeHost) => mobileAppDetails(host, '/p', '/a.apk', 'android'),
      'Error getting mobile app details',
    ],
    ['Appium ports', (host: FakeHost) => checkMobilePorts(host), 'Error checking mobile ports'],
  ])('%s: a missing marker or a tool that cannot start gives the interface’s text', async (_name, action, text) => {
    const silent = new FakeHost();
    silent.answers.cli = ok('nothing to see\n');
    expect(await action(silent)).toEqual({ ok: false, error: text });
    const broken = new FakeHost();
    broken.execute = async () => {
      throw new Error('no such program');
    };
    expect(await action(broken)).toEqual({ ok: false, error: text });
  });

  it('reads the answers after their markers', async () => {
    const host = new FakeHost();
    host.answers.cli = (args) =>
      ok(
        args[0] === 'check-mobile-ports'
          ? '[[APPIUM_FREE_PORTS]] [4723,4724,4726,4727,4728,4729,4730,4731,4732]\n'
          : 'log\n[[RMQ-Web-Check]] {"chromium":"installed"}\n',
      );
    expect(await checkWebLibraries(host, '/p')).toEqual({ ok: true, value: { chromium: 'installed' } });
    expect(await checkMobilePorts(host)).toMatchObject({ ok: true, value: { busy: [4725] } });
    expect(host.executed.map((call) => call.folder)).toEqual(['/data/.dependencies', '/data/.dependencies']);
  });

  it('reports mobile set-up progress and its failure text', async () => {
    const host = new FakeHost();
    const seen: string[] = [];
    const done = changeMobileDependencies(
      host,
      { projectFolder: '/p', action: 'setup', os: 'android', dependencies: 'all' },
      (line) => seen.push(line),
    );
    await new Promise((resolve) => setTimeout(resolve, 0));
    const child = host.spawned[0];
    child.handlers.line('[[RMQ-Mobile-Setup]] [[t]] Appium::[START]', 'stdout');
    child.handlers.line('other', 'stdout');
    child.handlers.close(1);
    expect(await done).toEqual({ ok: false, error: 'An error occurred during setup.' });
    expect(seen).toEqual(['[[t]] Appium::[START]']);
  });

  it('refuses an Oracle connection test without its service name before starting anything', async () => {
    const host = new FakeHost();
    const connection = {
      connectionType: 'oracle',
      host: 'h',
      port: '1521',
      username: 'u',
      password: 'p',
      database: 'd',
    };
    expect(await testDbConnection(host, { projectFolder: '/p', connection, dbFile: 'db-config/o.db.zelt' })).toEqual({
      ok: false,
      error: 'An Oracle connection needs its service name.',
    });
    expect(host.executed).toEqual([]);
  });

  it('runs the vector search tool and reads its result', async () => {
    const host = new FakeHost();
    host.answers['rmq-vector-db'] = ok('[[RESULT]] {"status":0,"data":[{"name":"login > signIn"}]}\n');
    const answer = await vectorSearch(
      host,
      { action: 'search', index: 'function', projectPath: '/p', query: 'sign in' },
      'tok',
      'r-1',
    );
    expect(answer).toEqual({ ok: true, value: [{ name: 'login > signIn' }] });
    expect(host.executed[0].tool).toBe('rmq-vector-db');
  });
});
