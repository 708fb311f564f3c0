import type { WatchEvent, WatchOptions } from '../../generated/protocol';
import { invokeModule, type UnlistenFn } from '../core';
import { eventFamily, listen } from '../events';

export type { WatchEvent, WatchOptions } from '../../generated/protocol';

/** Reports changes under `paths`, one batch after `delayMs` of quiet; returns the stop function. */
export async function watch(
  paths: string | string[],
  handler: (events: WatchEvent[]) => void,
  options: WatchOptions = {},
): Promise<UnlistenFn> {
  const id = Math.floor(Math.random() * 0xffffffff);
  const unlisten = await listen(eventFamily.watchChanges(id), (event) => handler(event.payload));
  await invokeModule('fs-watch.watch', {
    id,
    paths: Array.isArray(paths) ? paths : [paths],
    options: { recursive: options.recursive ?? false, delayMs: options.delayMs ?? 2000 },
  });
  return async () => {
    unlisten();
    await invokeModule('fs-watch.unwatch', { id });
  };
}
