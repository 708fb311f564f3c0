// What one output line of the recorder, the mobile recorder, the browser agent or the vector
// search tool means. A marker may stand anywhere in a line (the tools put time stamps and
// colour codes before it); what follows it is JSON or a text.
import { readJsonAfter } from '../runner';

/** The JSON value after `marker` in `line`, or undefined when the marker or a valid value is missing. */
export function jsonAfterMarker(line: string, marker: string): unknown {
  const at = line.indexOf(marker);
  if (at < 0) return undefined;
  return readJsonAfter(line, at + marker.length)?.value;
}

/** The trimmed text after `marker` in `line`, or null when the marker is missing. */
export function textAfterMarker(line: string, marker: string): string | null {
  const at = line.indexOf(marker);
  return at < 0 ? null : line.slice(at + marker.length).trim();
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

export const BROWSER_EVENTS = ['window_added', 'window_closed', 'tab_added', 'tab_closed'] as const;
export type BrowserEventKind = (typeof BROWSER_EVENTS)[number];

export type RecorderLine =
  | { kind: 'browserOpened'; debugPort: number | null }
  | { kind: 'event'; event: Record<string, unknown> }
  | { kind: 'browserEvent'; event: BrowserEventKind; data: Record<string, unknown> }
  | { kind: 'pageData'; data: unknown }
  | { kind: 'dependenciesDownloaded' }
  | { kind: 'failure'; message: string }
  | { kind: 'videoPath'; path: string }
  | { kind: 'mobileOpened'; data: unknown }
  | { kind: 'mobileState'; data: unknown }
  | { kind: 'mobileFile'; path: string }
  | { kind: 'other'; text: string };

// Failure markers and the message shown when the tool printed nothing after one.
const FAILURES: ReadonlyArray<[string, string]> = [
  ['[[RMQ Missing Browser]]', 'The browser for recording is missing.'],
  ['[[RMQ Error]]', 'The recorder reported an error.'],
  ['[[RMQ Recorder Failure]]', 'The recorder failed.'],
  ['[RECORDER-ERROR]', 'The mobile recorder reported an error.'],
];

/** Reads one line of the recorder's (or the mobile recorder's) output. */
export function readRecorderLine(line: string): RecorderLine {
  if (line.includes('[[RMQ Browser Opened]]')) {
    const data = jsonAfterMarker(line, '[[RMQ Browser Opened]]');
    const port = isObject(data) ? Number(data.debugPort) : NaN;
    return { kind: 'browserOpened', debugPort: Number.isInteger(port) && port > 0 ? port : null };
  }
  if (line.includes('[[RMQ Browser Event]]')) {
    const data = jsonAfterMarker(line, '[[RMQ Browser Event]]');
    const event = isObject(data) ? (data.event ?? data.type) : undefined;
    if (isObject(data) && BROWSER_EVENTS.includes(event as BrowserEventKind)) {
      return { kind: 'browserEvent', event: event as BrowserEventKind, data };
    }
    return { kind: 'other', text: line };
  }
  if (line.includes('[[RMQ Event]]')) {
    const data = jsonAfterMarker(line, '[[RMQ Event]]');
    return isObject(data) ? { kind: 'event', event: data } : { kind: 'other', text: line };
  }
  if (line.includes('[[RMQ PageData]]')) return { kind: 'pageData', data: jsonAfterMarker(line, '[[RMQ PageData]]') };
  if (line.includes('[[RMQ Dependencies Downloaded]]')) return { kind: 'dependenciesDownloaded' };
  for (const [marker, fallback] of FAILURES) {
    const text = textAfterMarker(line, marker);
    if (text !== null) return { kind: 'failure', message: text || fallback };
  }
  const video = textAfterMarker(line, '[[RMQ Video Path]]');
  if (video !== null) return { kind: 'videoPath', path: video };
  if (line.includes('[[RMQ Mobile Opened]]')) {
    return { kind: 'mobileOpened', data: jsonAfterMarker(line, '[[RMQ Mobile Opened]]') ?? null };
  }
  if (line.includes('[[RMQ Mobile State]]')) {
    return { kind: 'mobileState', data: jsonAfterMarker(line, '[[RMQ Mobile State]]') ?? null };
  }
  const file = textAfterMarker(line, '[[RMQ Mobile Recorder FILE]]');
  if (file !== null) return { kind: 'mobileFile', path: file };
  return { kind: 'other', text: line };
}

export interface AgentEvent {
  event: string;
  data: Record<string, unknown>;
}

/** An "[[kestrafin-agent-event]]" line of the browser agent, or null for any other line. */
export function readAgentEvent(line: string): AgentEvent | null {
  const data = jsonAfterMarker(line, '[[kestrafin-agent-event]]');
  if (!isObject(data) || typeof data.event !== 'string') return null;
  return { event: data.event, data };
}

export type VectorResult = { ok: true; data: unknown } | { ok: false; error: string };

/** The vector search tool's answer: the "[[RESULT]]" line of its output (`status` 0 is success). */
export function readVectorResult(output: string): VectorResult {
  for (const line of output.split(/\r?\n/)) {
    if (!line.includes('[[RESULT]]')) continue;
    const value = jsonAfterMarker(line, '[[RESULT]]');
    if (!isObject(value)) return { ok: false, error: 'The search tool gave an answer that could not be read.' };
    if (value.status === 0) return { ok: true, data: value.data ?? null };
    const detail = typeof value.data === 'string' ? value.data : typeof value.error === 'string' ? value.error : '';
    return { ok: false, error: detail || `The search tool failed (status ${String(value.status)}).` };
  }
  return { ok: false, error: 'The search tool gave no answer.' };
}
