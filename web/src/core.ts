// The page side of the message channel. The shell injects `__KESTRAFIN_INTERNALS__` into
// its own page before any script runs; everything here builds on it.
import type { CommandArgs, CommandName, CommandResults } from './generated/commands';

export type EventCallback<T = unknown> = (event: { event: string; payload: T }) => void;
export type UnlistenFn = () => void;

interface Internals {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  /** The program's configuration for the page (service addresses, OAuth client). */
  config?: Readonly<Record<string, unknown>>;
}

declare global {
  interface Window {
    __KESTRAFIN_INTERNALS__?: Internals;
  }
}

export function internals(): Internals {
  const found = window.__KESTRAFIN_INTERNALS__;
  if (!found) throw new Error('this page is not running inside Kestrafin');
  return found;
}

/** Calls a back-end command; resolves with its value, rejects with its failure text. */
export function invoke<C extends CommandName>(cmd: C, args: CommandArgs[C]): Promise<CommandResults[C]>;
export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
export function invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return internals().invoke(cmd, args);
}

/** Calls an operation of one of the shell's built-in modules. */
export function invokeModule<T = unknown>(module: string, operation: string, args: object = {}): Promise<T> {
  return internals().invoke(`module:${module}|${operation}`, args as Record<string, unknown>) as Promise<T>;
}

/** Calls a shell plugin. */
export function invokePlugin<T = unknown>(plugin: string, operation: string, args: object = {}): Promise<T> {
  return internals().invoke(`plugin:${plugin}|${operation}`, args as Record<string, unknown>) as Promise<T>;
}
