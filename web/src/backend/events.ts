// The events the interface follows: the back end's and the menu's by name, and the shell's
// own (file drop); `emit` reaches every window, this page included.
import { emit, EVENTS, listen, type EventName, type EventPayload } from '../shell/events';
import type { UnlistenFn } from '../shell/core';

export const MENU_EVENTS = [
  EVENTS.newFile,
  EVENTS.openFile,
  EVENTS.about,
  EVENTS.closeProject,
  EVENTS.openProject,
  EVENTS.resetDependency,
  EVENTS.documentation,
  EVENTS.enableDebugMode,
  EVENTS.reportIssue,
  EVENTS.shareDebugLogs,
] as const;
export type MenuEvent = (typeof MENU_EVENTS)[number];
export type AppEvent = MenuEvent | typeof EVENTS.loginComplete;

export const FILE_DROP_EVENT = EVENTS.fileDrop;

/** Follows an event; the returned function stops following. */
export async function onAppEvent<E extends AppEvent>(
  event: E,
  handler: (payload: EventPayload<E>) => void,
): Promise<UnlistenFn> {
  return listen(event, (received) => handler(received.payload));
}

/** Follows files dropped on the window (their paths; anything else in the payload is left out). */
export async function onFileDrop(handler: (paths: string[]) => void): Promise<UnlistenFn> {
  return listen(FILE_DROP_EVENT, ({ payload }: { payload: unknown }) =>
    handler(Array.isArray(payload) ? payload.filter((item): item is string => typeof item === 'string') : []),
  );
}

export function emitAppEvent<E extends AppEvent & EventName>(event: E, payload?: EventPayload<E>): Promise<void> {
  return emit(event, payload);
}
