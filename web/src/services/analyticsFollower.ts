// Product analytics follow the setting and the configuration; the program and system facts
// every event carries are read once.
import * as platform from '../backend/platform';
import { analyticsSettings } from '../formats/analytics';
import { productAnalytics } from './analytics';
import { interfaceConfig } from './config';

export { productAnalytics };

let sourceRead = false;

export function followAnalyticsSetting(version: string, disableTrackEvents: boolean | undefined): void {
  const settings = analyticsSettings(
    interfaceConfig.segmentWriteKey,
    interfaceConfig.analyticsEndpoint,
    disableTrackEvents,
  );
  productAnalytics.configure(settings);
  if (!settings || !version || sourceRead) return;
  sourceRead = true;
  productAnalytics.setSource(
    Promise.all([platform.osPlatform(), platform.osVersion()]).then(
      ([os, osVersion]) => ({ ideVersion: version, os, osVersion }),
      () => ({ ideVersion: version, os: '', osVersion: '' }),
    ),
  );
}
