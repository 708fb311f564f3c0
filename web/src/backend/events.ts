// The events the interface follows: the back end's and the menu's by name, and the shell's
// own (file drop); `emit` reaches every window, this page included.
import { emit, listen, ShellEvent } from '../shell/events';
import type { UnlistenFn } from '../shell/core';

export const MENU_EVENTS = [
  'new_file',
  'open_file',
  'about',
  'close_project',
  'open_project',
  'reset_dependency',
  'documentation',
  'enable_debug_mode',
  'report_issue',
  'share_debug_logs',
] as const;
export type MenuEvent = (typeof MENU_EVENTS)[number];
export type AppEvent = MenuEvent | 'login_complete';

export const FILE_DROP_EVENT = ShellEvent.FileDrop;

/** Follows an event; the returned function stops following. */
export async function onAppEvent(event: AppEvent, handler: (payload: unknown) => void): Promise<UnlistenFn> {
  return listen(event, (received) => handler(received.payload));
}

/** Follows files dropped on the window (their paths). */
export async function onFileDrop(handler: (paths: string[]) => void): Promise<UnlistenFn> {
  return listen<unknown>(FILE_DROP_EVENT, (received) =>
    handler(Array.isArray(received.payload) ? received.payload.filter((item) => typeof item === 'string') : []),
  );
}

export function emitAppEvent(event: AppEvent, payload?: unknown): Promise<void> {
  return emit(event, payload);
}
