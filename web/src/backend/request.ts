// How a back-end wrapper calls a command: by its name in the protocol table, once, with the
// reply decoded once by the table's encoding (a JSON text parsed, a plain value as it came).
import type { CommandArgs, CommandName, CommandReplies, CommandValues } from '../generated/commands';

export type { CommandName };
import { decodeCommandReply } from '../generated/protocol';
import { invoke } from '../shell/core';
import { BackendError, call } from './errors';

/** Calls a command; a rejection becomes a BackendError. The reply is as it arrives. */
export function send<C extends CommandName>(command: C, args: CommandArgs[C]): Promise<CommandReplies[C]> {
  return call(command, () => invoke(command, args));
}

/** Decodes a reply as it arrived from `command`; one that does not read is a BackendError. */
export function decodeReply<C extends CommandName>(command: C, reply: unknown): CommandValues[C] {
  try {
    return decodeCommandReply(command, reply as CommandReplies[C]);
  } catch {
    const shown = typeof reply === 'string' ? reply : JSON.stringify(reply);
    throw new BackendError(`unreadable reply: ${String(shown).slice(0, 200)}`, -1, command);
  }
}

/** Calls a command and gives its decoded reply. */
export async function request<C extends CommandName>(command: C, args: CommandArgs[C]): Promise<CommandValues[C]> {
  return decodeReply(command, await send(command, args));
}
