// The one error the back-end wrappers throw: a failed call or a reply that says it failed.
import { plainErrorText } from '../formats/errorText';

export class BackendError extends Error {
  constructor(
    message: string,
    /** The reply's own code where it has one; -1 for an unreadable reply or a rejected call. */
    readonly code: number,
    readonly command: string,
  ) {
    super(message);
    this.name = 'BackendError';
  }
}

/** The text a user should see for any failure: plain, without internal names, stacks or raw JSON. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return plainErrorText(error.message);
  return plainErrorText(typeof error === 'string' ? error : JSON.stringify(error));
}

/** Runs a call, turning its rejection (the failure's text) into a BackendError. */
export async function call<T>(command: string, send: () => Promise<T>): Promise<T> {
  try {
    return await send();
  } catch (error) {
    if (error instanceof BackendError) throw error;
    throw new BackendError(errorText(error), -1, command);
  }
}

/** Reads a reply that carries JSON as text; anything unreadable is a BackendError. */
export function parseJsonText(command: string, reply: unknown): unknown {
  if (typeof reply !== 'string') return reply;
  try {
    return JSON.parse(reply);
  } catch {
    throw new BackendError(`unreadable reply: ${reply.slice(0, 200)}`, -1, command);
  }
}
