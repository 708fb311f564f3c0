// How the interface reads replies whose shape is not plain JSON.

export interface GitReply<T = unknown> {
  code: number;
  message: string;
  data?: T;
}

export class GitCommandError extends Error {
  constructor(
    message: string,
    readonly code: number,
  ) {
    super(message);
    this.name = 'GitCommandError';
  }
}

/**
 * Git commands answer with a text that holds the JSON reply; a code other than 0 is a failure
 * whose message the user should see.
 */
export function parseGitReply<T = unknown>(reply: unknown): GitReply<T> {
  let value: unknown = reply;
  if (typeof reply === 'string') {
    try {
      value = JSON.parse(reply);
    } catch {
      throw new GitCommandError(`unreadable reply: ${reply.slice(0, 200)}`, -1);
    }
  }
  if (typeof value !== 'object' || value === null || typeof (value as GitReply).code !== 'number') {
    throw new GitCommandError('unreadable reply', -1);
  }
  const parsed = value as GitReply<T>;
  if (parsed.code !== 0) throw new GitCommandError(String(parsed.message ?? 'git command failed'), parsed.code);
  return parsed;
}

/** The function-node update needs `fn_id` as a number: a text id is refused by the back end. */
export function functionNodeUpdate(params: Record<string, unknown>): Record<string, unknown> {
  const id = typeof params.fn_id === 'string' && params.fn_id.trim() !== '' ? Number(params.fn_id) : params.fn_id;
  if (typeof id !== 'number' || !Number.isSafeInteger(id)) {
    throw new Error(`fn_id must be an integer, got ${JSON.stringify(params.fn_id)}`);
  }
  return { ...params, fn_id: id };
}

export type LoginState =
  | { kind: 'signed-out' }
  | { kind: 'connection-error' }
  | { kind: 'signed-in'; user: Record<string, unknown> }
  | { kind: 'check' }
  | { kind: 'unchanged' };

/** Reads a `login_complete` payload. */
export function parseLoginComplete(payload: unknown): LoginState {
  if (payload === null || payload === undefined || payload === '') return { kind: 'check' };
  if (typeof payload === 'object' && !Array.isArray(payload)) {
    return { kind: 'signed-in', user: payload as Record<string, unknown> };
  }
  if (typeof payload !== 'string') return { kind: 'unchanged' };
  if (payload === 'rmq_unauthorized') return { kind: 'signed-out' };
  if (payload === 'rmq_connect_error') return { kind: 'connection-error' };
  if (payload === 'skip') return { kind: 'unchanged' };
  try {
    const user = JSON.parse(payload);
    if (typeof user === 'object' && user !== null && !Array.isArray(user)) return { kind: 'signed-in', user };
  } catch {
    // An unreadable payload must not sign anyone out.
  }
  return { kind: 'unchanged' };
}
