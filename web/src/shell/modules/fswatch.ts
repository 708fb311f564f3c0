import { invokePlugin } from '../core';
import type { UnlistenFn } from '../core';
import { listen } from '../events';

export interface WatchOptions {
  recursive?: boolean;
  delayMs?: number;
}
export interface WatchEvent {
  path: string;
  kind: string;
}

/** Reports changes under `paths`, one batch after `delayMs` of quiet; returns the stop function. */
export async function watch(
  paths: string | string[],
  handler: (events: WatchEvent[]) => void,
  options: WatchOptions = {},
): Promise<UnlistenFn> {
  const id = Math.floor(Math.random() * 0xffffffff);
  const unlisten = await listen<WatchEvent[]>(`watcher://debounced-event/${id}`, (event) => handler(event.payload));
  await invokePlugin('fs-watch', 'watch', {
    id,
    paths: Array.isArray(paths) ? paths : [paths],
    options: { recursive: options.recursive ?? false, delayMs: options.delayMs ?? 2000 },
  });
  return async () => {
    unlisten();
    await invokePlugin('fs-watch', 'unwatch', { id });
  };
}
