// What one output line of the runner means. The runner prints the same kinds of lines on
// both of its outputs; a line is read on its own, without state (the results tree that
// collects them is in results.ts).
import { readJsonAfter } from './jsonValue';

export const STATUS_MARKERS = ['[START]', '[PASS]', '[FAIL]', '[ERROR]', '[BEGIN]', '[END]'] as const;
export type EntryStatus = (typeof STATUS_MARKERS)[number];

/** Recorder commands the runner asks for while it replays steps into the recorder's browser. */
export const REMOTE_COMMANDS = ['launch_new_window', 'set_storage_state', 'add_cookie'] as const;
export type RemoteCommand = (typeof REMOTE_COMMANDS)[number];

export type BodyPart =
  /** `detail`: what the runner printed after the marker in the same part (a failure's message). */
  | { kind: 'status'; status: EntryStatus; detail: string }
  | { kind: 'entry'; name: string }
  | { kind: 'substitute'; source: 'backup' | 'autoheal'; locator: unknown };

export type RunnerLine =
  | { kind: 'unauthorized' }
  | { kind: 'autoheal'; data: unknown }
  | { kind: 'agentSessionId'; id: string }
  | { kind: 'agentScore'; score: number }
  | { kind: 'notice'; text: string }
  | { kind: 'remoteDone' }
  | { kind: 'remoteCommand'; command: RemoteCommand; value: string }
  | { kind: 'totalTests'; total: number }
  | { kind: 'breakpoint'; path: string }
  | { kind: 'progress'; stamp: string; parts: BodyPart[]; retry: boolean }
  | { kind: 'ignored' };

const AUTOHEAL = '[AUTOHEAL_DATA]';
const SESSION_ID = '[agent-session-id]';
const SCORE = '[agent-score]';
const SUBSTITUTES: ReadonlyArray<[string, 'backup' | 'autoheal']> = [
  ['[backup-locator-used]', 'backup'],
  ['[autoheal-locator-used]', 'autoheal'],
];

function textAfter(line: string, marker: string): string {
  return line.slice(line.indexOf(marker) + marker.length).trim();
}

function remoteLine(line: string): RunnerLine | null {
  if (line.includes('[[RMQ Remote-Execution Done]]') || line.includes('[[RMQ-AI-STEPS-END]]')) {
    return { kind: 'remoteDone' };
  }
  for (const command of REMOTE_COMMANDS) {
    const marker = `[[RMQ Remote-Execution COMMAND ${command}]]`;
    if (line.includes(marker)) return { kind: 'remoteCommand', command, value: textAfter(line, marker) };
  }
  return null;
}

/**
 * Splits a body at "::" into its parts. A substitute-locator part carries JSON that may
 * itself hold "::", so its value is read as one JSON value before the next separator is
 * looked for.
 */
export function bodyParts(body: string): BodyPart[] {
  const parts: BodyPart[] = [];
  let at = 0;
  while (at <= body.length) {
    const rest = body.slice(at);
    const substitute = SUBSTITUTES.find(([marker]) => rest.startsWith(marker));
    if (substitute) {
      const json = readJsonAfter(body, at + substitute[0].length);
      if (json) {
        parts.push({ kind: 'substitute', source: substitute[1], locator: json.value });
        const next = body.indexOf('::', json.end);
        if (next < 0) break;
        at = next + 2;
        continue;
      }
    }
    const next = body.indexOf('::', at);
    const text = (next < 0 ? rest : body.slice(at, next)).trim();
    if (text !== '' && !text.startsWith('[MOBILE_') && !text.startsWith('[RETRY-')) {
      const status = STATUS_MARKERS.find((marker) => text.startsWith(marker));
      parts.push(
        status ? { kind: 'status', status, detail: text.slice(status.length).trim() } : { kind: 'entry', name: text },
      );
    }
    if (next < 0) break;
    at = next + 2;
  }
  return parts;
}

/** Reads one line of the runner's output. */
export function readRunnerLine(line: string): RunnerLine {
  if (line.startsWith('[[RMQ-UnAuthorized]]')) return { kind: 'unauthorized' };
  const autoheal = line.indexOf(AUTOHEAL);
  if (autoheal >= 0) {
    const json = readJsonAfter(line, autoheal + AUTOHEAL.length);
    return json ? { kind: 'autoheal', data: json.value } : { kind: 'ignored' };
  }
  if (line.includes(SESSION_ID)) return { kind: 'agentSessionId', id: textAfter(line, SESSION_ID) };
  if (line.includes(SCORE)) {
    const score = Number.parseFloat(textAfter(line, SCORE));
    return Number.isFinite(score) ? { kind: 'agentScore', score } : { kind: 'ignored' };
  }
  if (line.startsWith('[SaveAutohealData]') || line.startsWith('[locator-fix]')) {
    return { kind: 'notice', text: line.trim() };
  }
  const remote = remoteLine(line);
  if (remote) return remote;

  const close = line.indexOf(']]');
  if (!line.startsWith('[[') || close < 0) return { kind: 'ignored' };
  const stamp = line.slice(2, close);
  const body = line.slice(close + 2).trim();
  if (body.startsWith('[TOTAL-TESTS]')) {
    const total = Number.parseInt(textAfter(body, '[TOTAL-TESTS]'), 10);
    return Number.isFinite(total) && total >= 0 ? { kind: 'totalTests', total } : { kind: 'ignored' };
  }
  if (body.includes('[WAIT_FOR_BREAKPOINT]')) {
    return { kind: 'breakpoint', path: textAfter(body, '[WAIT_FOR_BREAKPOINT]') };
  }
  const parts = bodyParts(body);
  if (parts.length === 0) return { kind: 'ignored' };
  return { kind: 'progress', stamp, parts, retry: body.includes('[RETRY-') };
}

/** The recorder's standard-input line for a command: command "::" argument "::" second argument. */
export function recorderCommand(command: string, argument?: string, second?: string): string {
  return `${command}::${argument === undefined || argument === '' ? '_' : argument}::${second ?? ''}\n`;
}

/** A dry run fails on a non-zero exit, anything on standard error, or an error line. */
export function dryRunOutcome(
  code: number | null,
  stdout: string,
  stderr: string,
): { ok: true } | { ok: false; error: string } {
  const failing = stdout
    .split(/\r?\n/)
    .filter((line) => line.includes('[EXCEPTION]') || line.includes('[ERROR]') || line.includes('[FAIL]'));
  if (code === 0 && stderr === '' && failing.length === 0) return { ok: true };
  const error = [stderr.trimEnd(), ...failing].filter((text) => text !== '').join('\n');
  return { ok: false, error: error || `the dry run ended with exit code ${code ?? 'none'}` };
}
