// The seam between the page and whatever carries its calls: the window shell's injected
// channel in the program, a mock in component tests.

export type UnlistenFn = () => void;

export interface Transport {
  /** Calls a command or a module/plugin operation; rejects with the failure's text. */
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Calls `handler` with each payload of `event` until the returned function is called. */
  listen(event: string, handler: (payload: unknown) => void): UnlistenFn;
  /** The program's configuration for the page (service addresses, OAuth client). */
  readonly config?: Readonly<Record<string, unknown>>;
}

declare global {
  interface Window {
    __KESTRAFIN_INTERNALS__?: Transport;
  }
}

let current: Transport | null = null;

/** The shell injects `__KESTRAFIN_INTERNALS__` into its own page before any script runs. */
function webkitTransport(): Transport | null {
  return typeof window === 'undefined' ? null : (window.__KESTRAFIN_INTERNALS__ ?? null);
}

export function transport(): Transport {
  const found = current ?? webkitTransport();
  if (!found) throw new Error('this page is not running inside Kestrafin');
  return found;
}

/** Replaces the transport (tests); null goes back to the shell's own. */
export function setTransport(replacement: Transport | null): void {
  current = replacement;
}

/** The page configuration the program handed over; absent outside the program. */
export function pageConfig(): Readonly<Record<string, unknown>> | undefined {
  return (current ?? webkitTransport())?.config;
}
