import { invokeModule } from '../core';

export interface HttpOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
  timeoutMs?: number;
}
export interface HttpResponse {
  url: string;
  status: number;
  ok: boolean;
  headers: Record<string, string>;
  body: string;
}

/** Sends a request through the shell; only the issue tracker's cloud sites are allowed. */
export const fetch = (url: string, options: HttpOptions = {}): Promise<HttpResponse> =>
  invokeModule('Http', 'fetch', { url, ...options });
