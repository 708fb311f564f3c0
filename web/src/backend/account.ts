// Account and online services: the stored sign-in record, the back end's sign-in state, the
// version gate and issue reports.
import { readIssueReportResult, type IssueReportOutcome } from '../formats/issueReport';
import { request } from './request';

/** The stored token answer; null when none is stored (or it is not an object). */
export async function readToken<T extends object>(): Promise<T | null> {
  const record = await request('read_token', {});
  return typeof record === 'object' && record !== null && !Array.isArray(record) ? (record as T) : null;
}

export function saveToken(record: object): Promise<null> {
  return request('save_token', { token: record as never });
}

/** The back end's own sign-in check; the interface never lets it retry. */
export async function ping(): Promise<void> {
  await request('ping', { allowRetry: false });
}

export async function resetPingValues(): Promise<void> {
  await request('reset_ping_values', {});
}

export async function logOut(): Promise<void> {
  await request('log_out', {});
}

/** Opens the sign-in page in the browser; the answer comes as a `login_complete` event. */
export async function authenticate(): Promise<void> {
  await request('authenticate', {});
}

/** The lowest program version the service still supports; the empty text when it has none. */
export function getIdeMinVersion(): Promise<string> {
  return request('get_ide_min_version', {});
}

/** Sends an issue report; the command never fails by itself, whether it went out is in its answer. */
export async function createIssueReport(data: object, logFile: string): Promise<IssueReportOutcome> {
  const reply = await request('create_jira_ticket', { data: data as never, logFile });
  return readIssueReportResult(reply);
}
