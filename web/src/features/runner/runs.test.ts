import { describe, expect, it, vi } from 'vitest';
import { FakeHost } from './fakeHost';
import { agentReportAddress, cleanAgentData, controlApp, dryRun, startRun, stopRun, type Run } from './runs';

const common = ['--source', '/p', '--target', '/data', '--ide', 'true', '--token-path', '/cache'];

describe('runs', () => {
  it('runs a test case in an environment and reads its output into results', async () => {
    vi.useFakeTimers();
    const host = new FakeHost();
    const seen: Run[] = [];
    const run = await startRun(
      host,
      { projectFolder: '/p', target: { kind: 'test', path: 'test/login.web.tc.zelt' }, environment: 'staging' },
      { changed: (changed) => seen.push(changed) },
    );
    expect(run.args).toEqual([...common, 'run', '--test', 'test/login.web.tc.zelt', '--environment', 'staging']);
    expect(host.spawned[0]).toMatchObject({ tool: 'cli', folder: '/data/.dependencies' });
    expect(host.tracked).toEqual([
      { event: 'run_test_clicked', properties: { target: 'test', environment: 'staging' } },
    ]);
    expect(run.status).toBe('running');

    const { handlers } = host.spawned[0];
    for (const line of [
      '[[t]] [TOTAL-TESTS] 1',
      '[[t]] login::[START]',
      '[[RMQ-UnAuthorized]]',
      '[AUTOHEAL_DATA] {"page":"page/login.page.zelt","element":"Submit","locator":"//a/following-sibling::b"}::',
      '[[t]] login::[PASS]',
    ])
      handlers.line(line, 'stdout');
    handlers.line('a warning', 'stderr');
    handlers.close(0);
    await vi.runAllTimersAsync();
    vi.useRealTimers();

    expect(run.status).toBe('passed');
    expect(run.results.counters).toEqual({ passed: 1, failed: 0, completed: 1, total: 1 });
    expect(run.log[run.log.length - 1]).toBe('[stderr] a warning');
    expect(host.pings).toBe(1);
    expect(JSON.parse(host.files.get('/p/page/qv__autoheal/login/qv__snaps.json')!)).toEqual({
      Submit: { page: 'page/login.page.zelt', element: 'Submit', locator: '//a/following-sibling::b' },
    });
    // Many lines, few updates.
    expect(seen.length).toBeLessThanOrEqual(3);
  });

  it.each([
    [{ kind: 'suite', path: 'test-suite/smoke.suite.zelt' } as const, ['--suite', 'test-suite/smoke.suite.zelt']],
    [
      { kind: 'profile', path: 'run-profile/nightly.profile.zelt' } as const,
      ['--run-profile', 'run-profile/nightly.profile.zelt'],
    ],
  ])('runs a %j', async (target, flags) => {
    const host = new FakeHost();
    const run = await startRun(host, { projectFolder: '/p', target }, { changed: () => undefined });
    expect(run.args).toEqual([...common, 'run', ...flags]);
  });

  it('stops a run by its process tree and keeps it marked stopped', async () => {
    const host = new FakeHost();
    const events = { changed: () => undefined };
    const first = await startRun(
      host,
      { projectFolder: '/p', target: { kind: 'test', path: 'a.web.tc.zelt' } },
      events,
    );
    const second = await startRun(
      host,
      { projectFolder: '/p', target: { kind: 'test', path: 'b.web.tc.zelt' } },
      events,
    );
    await stopRun(host, first, events);
    expect(host.stopped).toEqual([first.pid]);
    expect(first.status).toBe('stopped');
    expect(second.status).toBe('running');
  });

  it('reports a runner that cannot be started', async () => {
    const host = new FakeHost();
    host.spawn = () => Promise.reject(new Error('not installed'));
    const run = await startRun(
      host,
      { projectFolder: '/p', target: { kind: 'test', path: 'a' } },
      { changed: () => undefined },
    );
    expect(run.status).toBe('error');
    expect(run.error).toBe('The runner could not be started: not installed');
  });

  it('dry-runs a temporary test file and fails on error lines', async () => {
    const host = new FakeHost();
    host.answers.cli = { code: 0, stdout: 'ok\n[ERROR] unknown step "clik"\n', stderr: '' };
    expect(await dryRun(host, { projectFolder: '/p', testFile: '/tmp/t.zelt', environment: 'e' })).toEqual({
      ok: false,
      error: '[ERROR] unknown step "clik"',
    });
    expect(host.executed[0].args).toEqual([...common, 'dry-run', '--test', '/tmp/t.zelt', '--environment', 'e']);
  });
});

describe('other runner calls', () => {
  it('starts an app and waits until its address answers', async () => {
    const host = new FakeHost();
    const answers = [false, true];
    host.reachable = async () => answers.shift() ?? true;
    const sleep = async () => undefined;
    const request = {
      projectFolder: '/p',
      action: 'start-app' as const,
      environment: 'e',
      appPath: '/a',
      url: 'http://127.0.0.1:3000',
    };
    expect(await controlApp(host, request, { sleep })).toEqual({ ok: true, output: '' });
    expect(host.executed[0].args).toEqual([...common, 'start-app', '--environment', 'e', '--app-path', '/a']);

    host.reachable = async () => true;
    expect(await controlApp(host, { ...request, action: 'stop-app' }, { sleep })).toEqual({
      ok: false,
      error: 'http://127.0.0.1:3000 still answers after 30 seconds',
    });
    host.answers.cli = { code: 2, stdout: '', stderr: 'no such environment\n' };
    expect(await controlApp(host, request, { sleep })).toEqual({ ok: false, error: 'no such environment' });
  });

  it('reads the agent report address and cleans agent data', async () => {
    const host = new FakeHost();
    host.answers.cli = (args) => ({
      code: 0,
      stdout: args.includes('open-agent-report') ? 'starting\n[agent-report] https://reports.test/s-1\n' : '',
      stderr: '',
    });
    expect(await agentReportAddress(host, '/p', 's-1')).toEqual({ ok: true, output: 'https://reports.test/s-1' });
    expect(await cleanAgentData(host, '/p')).toEqual({ ok: true, output: '' });
    expect(host.executed.map((call) => call.args.slice(8))).toEqual([
      ['open-agent-report', '--test-session-id', 's-1', '--silent-mode', 'true'],
      ['qelo-clean'],
    ]);
  });
});
