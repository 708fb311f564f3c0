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

/** What "[[RMQ PageData]]" says of the page the browser shows (title and address). */
export interface PageData {
  title: string;
  url: string;
}

/** The page of a "[[RMQ PageData]]" value; null when it names neither a title nor an address. */
export function pageDataOf(data: unknown): PageData | null {
  if (!isObject(data)) return null;
  const title = typeof data.title === 'string' ? data.title.trim() : '';
  const address = data.url ?? data.href ?? data.pageUrl;
  const url = typeof address === 'string' ? address.trim() : '';
  return title || url ? { title, url } : null;
}

/** What one "[[RMQ Mobile Opened]]" or "[[RMQ Mobile State]]" value says. */
export interface MobileState {
  /** A recorded action carried by the state, to become a step. */
  event: Record<string, unknown> | null;
  /** The device and app, or the recorder's state and screen, as one line to show. */
  text: string;
}

/**
 * Reads a mobile recorder value: an action (the value itself when it has `action`, or its
 * `event`), and what to show of the rest (`device`, `os`, `app`, `state`, `screen`).
 */
export function mobileStateOf(data: unknown): MobileState {
  if (!isObject(data)) return { event: null, text: typeof data === 'string' ? data : '' };
  const event = isObject(data.event) ? data.event : typeof data.action === 'string' ? data : null;
  const words = ['device', 'os', 'app', 'state', 'screen']
    .map((key) => data[key])
    .filter((value): value is string | number => typeof value === 'string' || typeof value === 'number')
    .map(String)
    .filter((value) => value !== '');
  return { event, text: words.join(' · ') };
}
