// The sign-in state a `login_complete` payload carries.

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
