import { describe, expect, it } from 'vitest';
import { bodyParts, dryRunOutcome, readRunnerLine, recorderCommand } from './outputLines';
import { readJsonAfter } from './jsonValue';

const XPATH_HEAL =
  '{"page":"page/login.page.zelt","element":"Submit","locator":"//label[text()=\'Name\']/following-sibling::div//input","screenshot":"autoheal_snaps/a.png"}';

describe('runner output lines', () => {
  it.each([
    ['[[RMQ-UnAuthorized]] token expired', { kind: 'unauthorized' }],
    [
      `[[2024-05-01 10:00:00]] [AUTOHEAL_DATA] ${XPATH_HEAL}::trailing`,
      { kind: 'autoheal', data: JSON.parse(XPATH_HEAL) },
    ],
    ['[AUTOHEAL_DATA]{"a":1}', { kind: 'autoheal', data: { a: 1 } }],
    ['[AUTOHEAL_DATA] not json', { kind: 'ignored' }],
    ['[agent-session-id] ses-42', { kind: 'agentSessionId', id: 'ses-42' }],
    ['[agent-score] 87.5', { kind: 'agentScore', score: 87.5 }],
    ['[SaveAutohealData] saved 2 locators', { kind: 'notice', text: '[SaveAutohealData] saved 2 locators' }],
    ['[locator-fix] Submit -> #submit', { kind: 'notice', text: '[locator-fix] Submit -> #submit' }],
    ['[[12:00:01]] [TOTAL-TESTS] 7', { kind: 'totalTests', total: 7 }],
    ['[[12:00:01]] [WAIT_FOR_BREAKPOINT] /tmp/bp-3.json', { kind: 'breakpoint', path: '/tmp/bp-3.json' }],
    ['[[RMQ Remote-Execution Done]]', { kind: 'remoteDone' }],
    ['prefix [[RMQ-AI-STEPS-END]]', { kind: 'remoteDone' }],
    [
      '[[RMQ Remote-Execution COMMAND add_cookie]] {"name":"sid","value":"1"}',
      { kind: 'remoteCommand', command: 'add_cookie', value: '{"name":"sid","value":"1"}' },
    ],
    [
      '[[RMQ Remote-Execution COMMAND launch_new_window]]',
      { kind: 'remoteCommand', command: 'launch_new_window', value: '' },
    ],
    ['plain text without a stamp', { kind: 'ignored' }],
    ['[[12:00:01]]   ', { kind: 'ignored' }],
    [
      '[[12:00:01]] Login::Open page::[START]',
      {
        kind: 'progress',
        stamp: '12:00:01',
        retry: false,
        parts: [
          { kind: 'entry', name: 'Login' },
          { kind: 'entry', name: 'Open page' },
          { kind: 'status', status: '[START]', detail: '' },
        ],
      },
    ],
  ])('%s', (line, expected) => {
    expect(readRunnerLine(line)).toEqual(expected);
  });

  it('reads substitute locators whole, skips mobile parts and marks retries', () => {
    const body = `Login::[MOBILE_SCREEN] x::[backup-locator-used] {"xpath":"//a/following-sibling::b"}::[FAIL] timed out::[RETRY-1]`;
    expect(bodyParts(body)).toEqual([
      { kind: 'entry', name: 'Login' },
      { kind: 'substitute', source: 'backup', locator: { xpath: '//a/following-sibling::b' } },
      { kind: 'status', status: '[FAIL]', detail: 'timed out' },
    ]);
    expect(readRunnerLine(`[[t]] ${body}`)).toMatchObject({ kind: 'progress', retry: true });
  });

  it('falls back to the text before "::" for a value that is not one JSON value', () => {
    expect(readJsonAfter('x 42abc::rest', 1)).toBeNull();
    expect(readJsonAfter('x {"a":"b::c"} tail', 1)).toEqual({ value: { a: 'b::c' }, end: 14 });
  });
});

describe('recorder commands and dry runs', () => {
  it('writes recorder commands with "_" for a missing argument', () => {
    expect(recorderCommand('stop_recording')).toBe('stop_recording::_::\n');
    expect(recorderCommand('add_cookie', '{"a":1}', 'x')).toBe('add_cookie::{"a":1}::x\n');
  });

  it.each([
    [0, '[[t]] ok::[PASS]', '', { ok: true }],
    [1, '', '', { ok: false, error: 'the dry run ended with exit code 1' }],
    [0, 'fine', 'warning: x\n', { ok: false, error: 'warning: x' }],
    [
      0,
      'a\n[[t]] step::[FAIL]\n[EXCEPTION] boom\nb',
      'oops',
      { ok: false, error: 'oops\n[[t]] step::[FAIL]\n[EXCEPTION] boom' },
    ],
  ])('exit %s, output %j, errors %j', (code, stdout, stderr, expected) => {
    expect(dryRunOutcome(code, stdout, stderr)).toEqual(expected);
  });
});
