// Typed calls through the transport: commands and the shell's module operations by their
// names in the protocol table, with the table's argument and reply types.
import type { CommandArgs, CommandName, CommandReplies } from '../generated/commands';
import { MODULE_COMMANDS, type ModuleArgs, type ModuleOperation, type ModuleResults } from '../generated/protocol';
import { transport } from './transport';

export type { UnlistenFn } from './transport';
export type EventCallback<T = unknown> = (event: { event: string; payload: T }) => void;

/**
 * Calls a back-end command; resolves with its reply as it arrives (a JSON text for the
 * commands whose encoding says so: backend/ decodes it), rejects with its failure text.
 */
export function invoke<C extends CommandName>(cmd: C, args: CommandArgs[C]): Promise<CommandReplies[C]> {
  return transport().invoke(cmd, args as Record<string, unknown>) as Promise<CommandReplies[C]>;
}

// Operations whose arguments are all optional may be called without them.
type OptionalArgs<O extends ModuleOperation> =
  Record<never, never> extends ModuleArgs[O] ? [args?: ModuleArgs[O]] : [args: ModuleArgs[O]];

/** Calls an operation of the shell's modules or plugins ('Fs.exists', 'fs-watch.watch'...). */
export function invokeModule<O extends ModuleOperation>(
  operation: O,
  ...[args]: OptionalArgs<O>
): Promise<ModuleResults[O]> {
  return transport().invoke(MODULE_COMMANDS[operation], (args ?? {}) as Record<string, unknown>) as Promise<
    ModuleResults[O]
  >;
}
