// The crash-report client is its own chunk, loaded only when reports are to be sent. It
// follows the setting: turned off, it stops at once; turned on again, it starts again.
import { interfaceConfig } from './config';
import { crashReportSettings } from './crashReportSettings';

let crashReporting: Promise<typeof import('./crashReporting')> | null = null;

export function followCrashReportSetting(version: string, disableHealthCheck: boolean | undefined): void {
  const settings = crashReportSettings(interfaceConfig.crashReportEndpoint, version, disableHealthCheck);
  if (!settings) {
    void crashReporting?.then((reports) => reports.stopCrashReports());
    return;
  }
  crashReporting ??= import('./crashReporting');
  crashReporting.then(
    (reports) => reports.startCrashReports(settings),
    (error) => console.error('crash reports are off:', error),
  );
}

/** Crash reports name the signed-in user, and nobody once signed out. */
export function setCrashReportUser(user: Record<string, unknown> | null): void {
  void crashReporting?.then((reports) => reports.setCrashReportUser(user));
}
