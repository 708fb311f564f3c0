// The interface's own requests to the product web service, with one shared token refresh.

export interface TokenRecord {
  access_token?: string;
  refresh_token?: string;
  [key: string]: unknown;
}

export type ServiceResult<T = unknown> =
  { status: number; data: T } | { exception: 'unauthorized' } | { exception: 'connection_error' };

export interface RawResponse {
  status: number;
  text: string;
}

export interface WebServiceDeps {
  baseUrl: string;
  clientId: string;
  clientSecret: string;
  send(url: string, init: { method: string; headers: Record<string, string>; body?: string }): Promise<RawResponse>;
  readToken(): Promise<TokenRecord | null>;
  saveToken(record: TokenRecord): Promise<void>;
  /** The back end's own sign-in check, asked after a failed refresh. */
  ping(): Promise<void>;
}

export interface RequestOptions {
  body?: unknown;
  query?: Record<string, string>;
  withoutSignIn?: boolean;
  allowRetry?: boolean;
}

function parseBody(text: string): unknown {
  if (text === '') return null;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

export function resolveUrl(base: string, path: string, query?: Record<string, string>): string {
  const url = new URL(path, base.endsWith('/') ? base : `${base}/`);
  for (const [key, value] of Object.entries(query ?? {})) url.searchParams.set(key, value);
  return url.toString();
}

export class WebService {
  private refreshing: Promise<string | null> | null = null;

  constructor(private readonly deps: WebServiceDeps) {}

  async request<T = unknown>(method: string, path: string, options: RequestOptions = {}): Promise<ServiceResult<T>> {
    let token: string | undefined;
    if (!options.withoutSignIn) {
      token = (await this.deps.readToken())?.access_token;
      if (!token) return { exception: 'unauthorized' };
    }
    let answer = await this.send(method, path, options, token);
    if ('status' in answer && answer.status === 401 && token && options.allowRetry !== false) {
      const fresh = await this.refresh(token);
      if (fresh) answer = await this.send(method, path, options, fresh);
    }
    return answer as ServiceResult<T>;
  }

  /**
   * Refreshes the sign-in after `failedToken` was refused. Concurrent callers share one
   * refresh, and a caller that comes late finds the new token already stored.
   */
  refresh(failedToken: string): Promise<string | null> {
    if (!this.refreshing) {
      this.refreshing = this.refreshOnce(failedToken).finally(() => {
        this.refreshing = null;
      });
    }
    return this.refreshing;
  }

  private async refreshOnce(failedToken: string): Promise<string | null> {
    const record = (await this.deps.readToken()) ?? {};
    if (record.access_token && record.access_token !== failedToken) return record.access_token;
    if (!record.refresh_token) return null;
    let answer: RawResponse | null = null;
    try {
      // The client credentials travel in the form body, never in the address, where proxies
      // and server logs would keep them.
      const form = new URLSearchParams({
        grant_type: 'refresh_token',
        refresh_token: record.refresh_token,
        client_id: this.deps.clientId,
        client_secret: this.deps.clientSecret,
      });
      answer = await this.deps.send(resolveUrl(this.deps.baseUrl, '/oauth/token'), {
        method: 'POST',
        headers: { Authorization: `Bearer ${failedToken}`, 'Content-Type': 'application/x-www-form-urlencoded' },
        body: form.toString(),
      });
    } catch {
      answer = null;
    }
    const parsed = answer && answer.status === 200 ? (parseBody(answer.text) as TokenRecord | null) : null;
    if (parsed && typeof parsed === 'object' && typeof parsed.access_token === 'string' && parsed.access_token) {
      await this.deps.saveToken(parsed);
      return parsed.access_token;
    }
    // Only forget the sign-in when it is still the one that failed: another window or a
    // fresh sign-in may have stored a valid record meanwhile.
    const current = (await this.deps.readToken()) ?? {};
    if (!current.access_token || current.access_token === failedToken) {
      await this.deps.saveToken({});
      await this.deps.ping().catch(() => undefined);
      return null;
    }
    return current.access_token;
  }

  private async send(method: string, path: string, options: RequestOptions, token?: string): Promise<ServiceResult> {
    const headers: Record<string, string> = { 'Content-Type': 'application/json' };
    if (token) headers.Authorization = `Bearer ${token}`;
    const body = method === 'GET' ? undefined : JSON.stringify(options.body ?? {});
    try {
      const answer = await this.deps.send(resolveUrl(this.deps.baseUrl, path, options.query), {
        method,
        headers,
        body,
      });
      return { status: answer.status, data: parseBody(answer.text) };
    } catch {
      return { exception: 'connection_error' };
    }
  }
}

export type SignInCheck =
  { kind: 'signed-in'; user: Record<string, unknown> } | { kind: 'signed-out' } | { kind: 'connection-error' };

/** Reads the answer of "/oauth/ping". */
export function readPingAnswer(result: ServiceResult): SignInCheck {
  if ('exception' in result) {
    return result.exception === 'connection_error' ? { kind: 'connection-error' } : { kind: 'signed-out' };
  }
  const user = (result.data as { user?: unknown } | null)?.user;
  if (result.status > 299 || typeof user !== 'object' || user === null) return { kind: 'signed-out' };
  return { kind: 'signed-in', user: user as Record<string, unknown> };
}
