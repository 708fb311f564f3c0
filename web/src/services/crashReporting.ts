// The interface's crash-report client, running while the user allows it.
import * as Sentry from '@sentry/browser';
import { crashReportUser, type CrashReportSettings } from './crashReportSettings';

let started = false;

export function startCrashReports(settings: CrashReportSettings): void {
  if (started) return;
  try {
    Sentry.init({
      ...settings,
      integrations: [Sentry.browserTracingIntegration(), Sentry.replayIntegration()],
    });
    started = true;
  } catch (error) {
    // A bad endpoint must not stop the interface; the report client simply stays off.
    console.error('crash reports are off:', error);
  }
}

export function stopCrashReports(): void {
  if (!started) return;
  started = false;
  void Sentry.close();
}

export function setCrashReportUser(user: Record<string, unknown> | null): void {
  if (started) Sentry.setUser(crashReportUser(user));
}
