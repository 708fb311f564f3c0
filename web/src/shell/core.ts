// Typed calls through the transport: commands by their table name, the shell's built-in
// modules and its plugins.
import type { CommandArgs, CommandName, CommandResults } from '../generated/commands';
import { transport } from './transport';

export type { UnlistenFn } from './transport';
export type EventCallback<T = unknown> = (event: { event: string; payload: T }) => void;

/** Calls a back-end command; resolves with its value, rejects with its failure text. */
export function invoke<C extends CommandName>(cmd: C, args: CommandArgs[C]): Promise<CommandResults[C]> {
  return transport().invoke(cmd, args as Record<string, unknown>) as Promise<CommandResults[C]>;
}

/** Calls an operation of one of the shell's built-in modules. */
export function invokeModule<T = unknown>(module: string, operation: string, args: object = {}): Promise<T> {
  return transport().invoke(`module:${module}|${operation}`, args as Record<string, unknown>) as Promise<T>;
}

/** Calls a shell plugin. */
export function invokePlugin<T = unknown>(plugin: string, operation: string, args: object = {}): Promise<T> {
  return transport().invoke(`plugin:${plugin}|${operation}`, args as Record<string, unknown>) as Promise<T>;
}
