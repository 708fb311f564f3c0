// Account and online services: the stored sign-in record, the back end's sign-in state, the
// version gate and issue reports.
import { invoke } from '../shell/core';
import { readIssueReportResult, type IssueReportOutcome } from '../formats/issueReport';
import { call } from './errors';

/** The stored token answer; null when none is stored (or it is not an object). */
export async function readToken<T extends object>(): Promise<T | null> {
  const record = await call('read_token', () => invoke('read_token', {}));
  return typeof record === 'object' && record !== null && !Array.isArray(record) ? (record as T) : null;
}

export function saveToken(record: object): Promise<null> {
  return call('save_token', () => invoke('save_token', { token: record as never }));
}

/** The back end's own sign-in check; the interface never lets it retry. */
export async function ping(): Promise<void> {
  await call('ping', () => invoke('ping', { allowRetry: false }));
}

export async function resetPingValues(): Promise<void> {
  await call('reset_ping_values', () => invoke('reset_ping_values', {}));
}

export async function logOut(): Promise<void> {
  await call('log_out', () => invoke('log_out', {}));
}

/** Opens the sign-in page in the browser; the answer comes as a `login_complete` event. */
export async function authenticate(): Promise<void> {
  await call('authenticate', () => invoke('authenticate', {}));
}

/** The lowest program version the service still supports; the empty text when it has none. */
export function getIdeMinVersion(): Promise<string> {
  return call('get_ide_min_version', () => invoke('get_ide_min_version', {}));
}

/** Sends an issue report; the command never fails by itself, whether it went out is in its answer. */
export async function createIssueReport(data: object, logFile: string): Promise<IssueReportOutcome> {
  const reply = await call('create_jira_ticket', () => invoke('create_jira_ticket', { data: data as never, logFile }));
  return readIssueReportResult(reply);
}
