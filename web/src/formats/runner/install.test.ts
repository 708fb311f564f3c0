import { describe, expect, it } from 'vitest';
import {
  DownloadProgress,
  appendHistory,
  archiveUrl,
  cleanReason,
  downloadRequest,
  planInstall,
  readExpectedVersions,
  readSetupOutcome,
  readToolVersion,
  setupArgs,
  toolsToUpdate,
} from './install';

const expected = { cli: '2.0.1', recorder: '1.9.0', 'rmq-vector-db': '0.4.2', 'kestrafin-agent': '0.7.0' };
const history = JSON.stringify([{ time: 1, updated: ['cli'], version: '1.4.35' }]);

describe('install planner', () => {
  it.each([
    [
      'no answer',
      { expected: null, dependenciesExist: true, historyText: history, currentText: '{}' },
      { kind: 'unavailable' },
    ],
    [
      'first start',
      { expected, dependenciesExist: false, historyText: null, currentText: null },
      { kind: 'fresh', removeFolder: false },
    ],
    [
      'missing history',
      { expected, dependenciesExist: true, historyText: null, currentText: '{}' },
      { kind: 'fresh', removeFolder: true },
    ],
    [
      'empty history list',
      { expected, dependenciesExist: true, historyText: '[]', currentText: '{}' },
      { kind: 'fresh', removeFolder: true },
    ],
    [
      'unreadable history',
      { expected, dependenciesExist: true, historyText: '[oops', currentText: '{}' },
      { kind: 'fresh', removeFolder: true },
    ],
    [
      'some versions unknown',
      { expected, dependenciesExist: true, historyText: history, currentText: '{"cli":"2.0.1","recorder":7}' },
      { kind: 'check', known: { cli: '2.0.1' }, ask: ['recorder', 'rmq-vector-db', 'kestrafin-agent'] },
    ],
  ])('%s', (_, input, plan) => {
    expect(planInstall(input)).toEqual(plan);
  });

  it.each([
    ['all current', expected, []],
    ['one changed', { ...expected, recorder: '1.8.0' }, ['recorder']],
    ['a failed query', { ...expected, 'rmq-vector-db': 'error' }, ['rmq-vector-db']],
    ['one unknown', { cli: '2.0.1', recorder: '1.9.0', 'rmq-vector-db': '0.4.2' }, ['kestrafin-agent']],
  ])('updates: %s', (_, installed, tools) => {
    expect(toolsToUpdate(expected, installed)).toEqual(tools);
  });

  it.each([
    [
      { cli: { version: '2.0.1' }, recorder: { version: '1.9.0' } },
      { cli: '2.0.1', recorder: '1.9.0' },
    ],
    [{ cli: '2.0.1', 'kestrafin-agent': '' }, { cli: '2.0.1' }],
    [{ recorder: { version: '1.9.0' } }, null],
    ['2.0.1', null],
    [null, null],
  ])('expected versions from %j', (answer, versions) => {
    expect(readExpectedVersions(answer)).toEqual(versions);
  });

  it.each([
    ['cli', 0, '2.0.1\n', '2.0.1'],
    ['recorder', 1, '1.9.0', 'error'],
    ['kestrafin-agent', 0, 'starting\nKestrafin agent version 0.7.0\n', '0.7.0'],
    ['rmq-vector-db', 0, '   \n', 'error'],
  ] as const)('%s version from exit %s and %j', (id, code, stdout, version) => {
    expect(readToolVersion(id, code, stdout)).toBe(version);
  });

  it('appends one history record per check', () => {
    expect(appendHistory(history, ['recorder'], '1.4.35', 5)).toEqual([
      { time: 1, updated: ['cli'], version: '1.4.35' },
      { time: 5, updated: ['recorder'], version: '1.4.35' },
    ]);
  });
});

describe('tool downloads', () => {
  it.each([
    ['https://store.test/', 'cli', expected, 'https://store.test/linux/cli/2.0.1/Kestrafin.zip'],
    [
      'https://store.test',
      'kestrafin-agent',
      expected,
      'https://store.test/linux/kestrafin-agent/0.7.0/Kestrafin-Agent.zip',
    ],
    ['https://store.test', 'recorder', { cli: '2' }, 'https://store.test/linux/recorder/Kestrafin.zip'],
    [
      'http://127.0.0.1:4000',
      'rmq-vector-db',
      expected,
      'http://127.0.0.1:4000/linux/rmq-vector-db/0.4.2/Kestrafin.zip',
    ],
    ['http://store.test', 'cli', expected, null],
    ['', 'cli', expected, null],
  ] as const)('%s %s', (base, id, versions, url) => {
    expect(archiveUrl(base, 'linux', id, versions)).toBe(url);
  });

  it('names the runner "QV" in the archive and "rmq" once installed', () => {
    expect(downloadRequest('cli', 'u', '/d/.dependencies')).toEqual({
      id: 'QV',
      url: 'u',
      targetPath: '/d/.dependencies',
      sourceName: 'QV',
      targetName: 'rmq',
    });
    expect(downloadRequest('recorder', 'u', '/d').targetName).toBe('rmq-recorder');
  });

  it.each([
    ['cli', ['--target=/data', 'setup']],
    ['recorder', ['"chromiumDir=/data/.dependencies"', 'setup']],
    ['rmq-vector-db', ['--version']],
    ['kestrafin-agent', ['--version']],
  ] as const)('set-up run of %s', (id, args) => {
    expect(setupArgs(id, '/data/.dependencies')).toEqual(args);
  });

  it.each([
    [0, 'ok', { ok: true }],
    [3, 'ok', { ok: false, reasons: ['set-up ended with exit code 3'] }],
    [
      0,
      'x\n\x1b[31m[[RMQ-DEPENDENCY-FAIL]] [[2024-05-01 10:00:00]] chromium download failed\x1b[0m\n[[RMQ-DEPENDENCY-FAIL]] disk full\n[[RMQ-DEPENDENCY-FAIL]] third',
      { ok: false, reasons: ['chromium download failed', 'disk full'] },
    ],
    [
      1,
      '[[RMQ-DEPENDENCY-FAIL]] a\n[[2024-01-01]] [[RMQ-MISSING-DEPENDENCIES]] libnss3',
      { ok: false, missingDependency: 'libnss3', reasons: ['libnss3'] },
    ],
  ])('set-up outcome %#', (code, output, outcome) => {
    expect(readSetupOutcome(code, output)).toEqual(outcome);
  });

  it('cleans a reason of colours, marker and date stamp', () => {
    expect(
      cleanReason('\x1b[1;33m[[2024-05-01]] [[RMQ-DEPENDENCY-FAIL]]  npm missing \x1b[0m', '[[RMQ-DEPENDENCY-FAIL]]'),
    ).toBe('npm missing');
  });

  it('tracks progress only while in progress, rounded, rising and below 100', () => {
    const progress = new DownloadProgress();
    progress.progress('QV', 10);
    expect(progress.of('QV')).toBeUndefined();
    progress.status('QV', 'in-progress');
    progress.progress('QV', 12.3456);
    expect(progress.of('QV')).toBe(12.35);
    progress.progress('QV', 5);
    expect(progress.of('QV')).toBe(12.35);
    progress.progress('QV', 99.999);
    expect(progress.of('QV')).toBe(99.99);
    progress.status('QV', 'completed');
    expect(progress.of('QV')).toBeUndefined();
  });
});
