// The interface's crash-report client, running while the user allows it.
import * as Sentry from '@sentry/browser';
import { scrubSecrets } from '../formats/scrub';
import { crashReportUser, type CrashReportSettings } from './crashReportSettings';

let started = false;

export function startCrashReports(settings: CrashReportSettings): void {
  if (started) return;
  try {
    Sentry.init({
      ...settings,
      // Replays never show what the user typed or read: every text and input is masked.
      integrations: [
        Sentry.browserTracingIntegration(),
        Sentry.replayIntegration({ maskAllText: true, maskAllInputs: true, blockAllMedia: true }),
      ],
      beforeBreadcrumb: (breadcrumb) =>
        breadcrumb.message ? { ...breadcrumb, message: scrubSecrets(breadcrumb.message) } : breadcrumb,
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
