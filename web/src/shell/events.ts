// Events by their names in the protocol table, each with its payload type: the back end's and
// the menu's, the shell's own, and the families numbered per watch or helper.
import type { AnyEventName, EventName, EventPayload, EventPayloads, JsonValue } from '../generated/protocol';
import { invokeModule, type UnlistenFn } from './core';
import { transport } from './transport';

export { EVENTS, eventFamily } from '../generated/protocol';
export type { AnyEventName, EventName, EventPayload } from '../generated/protocol';

export type EventHandler<E extends AnyEventName> = (event: { event: E; payload: EventPayload<E> }) => void;

/** Calls `handler` for every `event` until the returned function is called. */
export async function listen<E extends AnyEventName>(event: E, handler: EventHandler<E>): Promise<UnlistenFn> {
  return transport().listen(event, (payload) => handler({ event, payload: payload as EventPayload<E> }));
}

/** Calls `handler` for the next `event` only. */
export async function once<E extends AnyEventName>(event: E, handler: EventHandler<E>): Promise<UnlistenFn> {
  const unlisten = transport().listen(event, (payload) => {
    unlisten();
    handler({ event, payload: payload as EventPayload<E> });
  });
  return unlisten;
}

/** Sends an event to every window (this page included). */
export async function emit<E extends EventName>(event: E, payload?: EventPayloads[E]): Promise<void> {
  await invokeModule('Event.emit', { event, payload: (payload ?? null) as JsonValue });
}
