// Crash reports of the interface: the client's settings and the user it reports for.

export interface CrashReportSettings {
  dsn: string;
  release: string;
  tracesSampleRate: number;
  replaysSessionSampleRate: number;
  replaysOnErrorSampleRate: number;
}

/**
 * The settings, or null when reports are not to be sent: the user turned "Share logs for
 * crashes and failures" off (stored as `disableHealthCheck`), or no endpoint is configured.
 */
export function crashReportSettings(
  endpoint: string,
  version: string,
  disableHealthCheck: boolean | undefined,
): CrashReportSettings | null {
  if (disableHealthCheck === true || endpoint.trim() === '') return null;
  return {
    dsn: endpoint,
    release: `Kestrafin-@${version}`,
    tracesSampleRate: 1,
    replaysSessionSampleRate: 0.1,
    replaysOnErrorSampleRate: 1,
  };
}

/** The signed-in user as the reports name them; null when no user is known. */
export function crashReportUser(
  user: Record<string, unknown> | null,
): { id?: string; email?: string; username?: string } | null {
  if (!user) return null;
  const text = (value: unknown) =>
    typeof value === 'string' ? value : typeof value === 'number' ? String(value) : undefined;
  const known = { id: text(user.id), email: text(user.email), username: text(user.name) };
  return known.id || known.email || known.username ? known : null;
}
