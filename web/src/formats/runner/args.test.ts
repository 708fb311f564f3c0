import { describe, expect, it, vi } from 'vitest';
import {
  appArgs,
  dryRunArgs,
  dumpWebDataArgs,
  openAgentReportArgs,
  qeloCleanArgs,
  runArgs,
  runStepsInBrowserArgs,
  waitForAppState,
} from './args';

const context = { projectFolder: '/p', appDataFolder: '/data', cacheFolder: '/cache' };
const common = ['--source', '/p', '--target', '/data', '--ide', 'true', '--token-path', '/cache'];

describe('runner arguments', () => {
  it.each([
    [
      'run of a test case',
      runArgs(context, { test: 'test/a.web.tc.zelt', environment: 'staging' }),
      [...common, 'run', '--test', 'test/a.web.tc.zelt', '--environment', 'staging'],
    ],
    [
      'agent run with every flag',
      runArgs(
        { ...context, debug: true },
        {
          agent: true,
          suite: 's.suite.zelt',
          profile: 'p.profile.zelt',
          mobileBuildFolder: '/b',
          mobileCloudAppVersions: [
            { appName: 'shop', version: '1.2' },
            { appName: 'pay', version: '3' },
          ],
        },
      ),
      [
        ...common,
        '--debug',
        'true',
        'agent-run',
        '--suite',
        's.suite.zelt',
        '--run-profile',
        'p.profile.zelt',
        '--mobile-build-folder',
        '/b',
        '--mobile-cloud-app-versions',
        'shop:1.2,pay:3',
      ],
    ],
    ['run with empty values left out', runArgs(context, { test: '', environment: undefined }), [...common, 'run']],
    [
      'dry run',
      dryRunArgs(context, { test: '/tmp/x.zelt', profile: 'p', environment: 'e' }),
      [...common, 'dry-run', '--test', '/tmp/x.zelt', '--run-profile', 'p', '--environment', 'e'],
    ],
    [
      'steps in the browser',
      runStepsInBrowserArgs(context, { test: 't', debugPort: 9222, environment: 'e' }),
      [
        ...common,
        'run-steps-in-browser',
        '--test',
        't',
        '--debug-port',
        '9222',
        '--run-hooks',
        'true',
        '--environment',
        'e',
      ],
    ],
    [
      'start app',
      appArgs(context, 'start-app', { environment: 'e', appPath: '/a' }),
      [...common, 'start-app', '--environment', 'e', '--app-path', '/a'],
    ],
    [
      'stop app',
      appArgs(context, 'stop-app', { environment: 'e', appPath: '/a' }),
      [...common, 'stop-app', '--environment', 'e', '--app-path', '/a'],
    ],
    ['clean', qeloCleanArgs(context), [...common, 'qelo-clean']],
    [
      'agent report',
      openAgentReportArgs(context, 's-1'),
      [...common, 'open-agent-report', '--test-session-id', 's-1', '--silent-mode', 'true'],
    ],
    [
      'web data dump',
      dumpWebDataArgs(context, 'https://x.test'),
      [...common, '--debug', 'true', 'dump-web-data', '--url', 'https://x.test'],
    ],
  ])('%s', (_, args, expected) => {
    expect(args).toEqual(expected);
  });

  it('checks the app up to ten times, three seconds apart, until the wanted state', async () => {
    const sleep = vi.fn(async () => {});
    const answers = [false, false, true];
    const reachable = vi.fn(async () => answers.shift() ?? true);
    expect(await waitForAppState(reachable, true, { sleep })).toBe(true);
    expect(reachable).toHaveBeenCalledTimes(3);
    expect(sleep.mock.calls).toEqual([[3000], [3000]]);

    const never = vi.fn(async () => {
      throw new Error('refused');
    });
    expect(await waitForAppState(never, true, { sleep })).toBe(false);
    expect(never).toHaveBeenCalledTimes(10);
  });
});
