import { describe, expect, it } from 'vitest';
import { FakeHost } from './fakeHost';
import { checkDependencies, type DependencyState } from './installer';

const DEPS = '/data/.dependencies';

async function check(host: FakeHost) {
  const states: DependencyState[] = [];
  const final = await checkDependencies(host, (state) => states.push(state));
  return { final, states };
}

function statuses(state: DependencyState) {
  return Object.fromEntries(Object.entries(state.tools).map(([id, tool]) => [id, tool.status]));
}

describe('install and health check', () => {
  it('installs all four tools on first start and records them', async () => {
    const host = new FakeHost();
    const { final, states } = await check(host);
    expect(final.message).toBe('Setting up dependencies...');
    expect(statuses(final)).toEqual({
      cli: 'Installed',
      recorder: 'Installed',
      'rmq-vector-db': 'Installed',
      'kestrafin-agent': 'Installed',
    });
    expect(host.downloads.map((call) => [call.id, call.url, call.sourceName, call.targetName])).toEqual([
      ['QV', 'https://store.test/linux/cli/2.0.1/Kestrafin.zip', 'QV', 'rmq'],
      ['rmq-recorder', 'https://store.test/linux/recorder/1.9.0/Kestrafin.zip', 'rmq-recorder', 'rmq-recorder'],
      ['rmq-vector-db', 'https://store.test/linux/rmq-vector-db/0.4.2/Kestrafin.zip', 'rmq-vector-db', 'rmq-vector-db'],
      [
        'kestrafin-agent',
        'https://store.test/linux/kestrafin-agent/0.7.0/Kestrafin-Agent.zip',
        'kestrafin-agent',
        'kestrafin-agent',
      ],
    ]);
    expect(host.executed.map((call) => [call.tool, ...call.args])).toEqual([
      ['cli', '--target=/data', 'setup'],
      ['recorder', `"chromiumDir=${DEPS}"`, 'setup'],
      ['rmq-vector-db', '--version'],
      ['kestrafin-agent', '--version'],
    ]);
    expect(host.executed.every((call) => call.folder === DEPS)).toBe(true);
    expect(JSON.parse(host.files.get(`${DEPS}/current-version.json`)!)).toEqual({
      cli: '2.0.1',
      recorder: '1.9.0',
      'rmq-vector-db': '0.4.2',
      'kestrafin-agent': '0.7.0',
    });
    const history = JSON.parse(host.files.get(`${DEPS}/history.json`)!);
    expect(history).toEqual([
      { time: expect.any(Number), updated: ['cli', 'recorder', 'rmq-vector-db', 'kestrafin-agent'], version: '1.4.35' },
    ]);
    // Progress is shown while downloading, rounded.
    expect(states.some((state) => state.tools.cli.status === 'Downloading' && state.tools.cli.percent === 42.12)).toBe(
      true,
    );

    // The second start downloads nothing.
    host.downloads = [];
    const again = await check(host);
    expect(host.downloads).toEqual([]);
    expect(again.final.message).toBeNull();
    expect(statuses(again.final).cli).toBe('Installed');
  });

  it('updates only the tool whose expected version changed, asking tools without a recorded version', async () => {
    const host = new FakeHost();
    await check(host);
    host.downloads = [];
    host.executed = [];
    host.files.set(
      `${DEPS}/current-version.json`,
      JSON.stringify({ cli: '2.0.1', recorder: '1.9.0', 'kestrafin-agent': '0.7.0' }),
    );
    host.answers['rmq-vector-db'] = { code: 0, stdout: '0.4.2\n', stderr: '' };
    (host.expected as Record<string, unknown>).recorder = { version: '1.9.5' };
    const { final } = await check(host);
    expect(final.message).toBe('Updating dependencies...');
    expect(host.executed[0]).toEqual({ tool: 'rmq-vector-db', args: ['--version'], folder: DEPS });
    expect(host.downloads.map((call) => call.url)).toEqual(['https://store.test/linux/recorder/1.9.5/Kestrafin.zip']);
    expect(JSON.parse(host.files.get(`${DEPS}/current-version.json`)!).recorder).toBe('1.9.5');
    expect(JSON.parse(host.files.get(`${DEPS}/history.json`)!)).toHaveLength(2);
  });

  it.each([
    ['no answer', (host: FakeHost) => void (host.expected = null)],
    ['no runner version', (host: FakeHost) => void (host.expected = { recorder: { version: '1' } })],
    ['a failed request', (host: FakeHost) => void (host.expectedVersions = () => Promise.reject(new Error('offline')))],
  ])('%s: "Unable to fetch stable version" and nothing installed', async (_, breakIt) => {
    const host = new FakeHost();
    breakIt(host);
    const { final } = await check(host);
    expect(final).toMatchObject({
      phase: 'unavailable',
      status: 'Unable to fetch stable version',
      message: 'Error reading dependencies configuration! Check your internet connection and reload the app.',
    });
    expect(host.downloads).toEqual([]);
  });

  it('without a tool store checks nothing and claims no failure', async () => {
    const host = new FakeHost();
    host.storeUrl = '';
    host.expectedVersions = () => Promise.reject(new Error('must not be asked'));
    const { final } = await check(host);
    expect(final).toMatchObject({
      phase: 'unconfigured',
      status: null,
      message: 'No tool store is configured: helper programs are not downloaded or updated.',
    });
    expect([host.downloads, host.executed]).toEqual([[], []]);
  });

  it('shows download and install failures with cleaned reasons and keeps them out of the records', async () => {
    const host = new FakeHost();
    host.failDownloads.add('rmq-recorder');
    host.answers.cli = {
      code: 1,
      stdout: '\x1b[31m[[RMQ-DEPENDENCY-FAIL]] [[2024-05-01 10:00]] chromium missing\x1b[0m',
      stderr: '',
    };
    const { final } = await check(host);
    expect(statuses(final)).toEqual({
      cli: 'Install failed',
      recorder: 'Download failed',
      'rmq-vector-db': 'Installed',
      'kestrafin-agent': 'Installed',
    });
    expect(final.tools.cli.reasons).toEqual(['chromium missing']);
    expect(JSON.parse(host.files.get(`${DEPS}/current-version.json`)!)).toEqual({
      'rmq-vector-db': '0.4.2',
      'kestrafin-agent': '0.7.0',
    });
  });

  it('refuses a tool store that is not https, and starts over when the history is empty', async () => {
    const host = new FakeHost();
    host.storeUrl = 'http://store.test';
    host.folders.add(DEPS);
    host.files.set(`${DEPS}/history.json`, '[]');
    host.files.set(`${DEPS}/old-file`, 'x');
    const { final } = await check(host);
    expect(host.files.has(`${DEPS}/old-file`)).toBe(false);
    expect(host.downloads).toEqual([]);
    expect(statuses(final).cli).toBe('Download failed');
  });
});
