import { invokeModule, type EventCallback, type UnlistenFn } from './core';
import { transport } from './transport';

/** The shell's own events. */
export const ShellEvent = {
  Menu: 'kestrafin://menu',
  FileDrop: 'kestrafin://file-drop',
  WindowFocus: 'kestrafin://focus',
  WindowBlur: 'kestrafin://blur',
  WindowResized: 'kestrafin://resize',
  ThemeChanged: 'kestrafin://theme-changed',
} as const;

/** Calls `handler` for every `event` until the returned function is called. */
export async function listen<T = unknown>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  return transport().listen(event, (payload) => handler({ event, payload: payload as T }));
}

/** Calls `handler` for the next `event` only. */
export async function once<T = unknown>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  const unlisten = transport().listen(event, (payload) => {
    unlisten();
    handler({ event, payload: payload as T });
  });
  return unlisten;
}

/** Sends an event to every window (this page included). */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invokeModule('Event', 'emit', { event, payload: payload ?? null });
}
