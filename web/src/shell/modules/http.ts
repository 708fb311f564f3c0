import type { ModuleArgs } from '../../generated/protocol';
import { invokeModule } from '../core';

export type { HttpResponse } from '../../generated/protocol';
export type HttpOptions = Omit<ModuleArgs['Http.fetch'], 'url'>;

/** Sends a request through the shell; only the issue tracker's cloud sites are allowed. */
export const fetch = (url: string, options: HttpOptions = {}) => invokeModule('Http.fetch', { url, ...options });
