// Product analytics: which events exist, when anything may be sent, and what every event carries.

export const TRACKED_EVENTS = {
  runTest: 'run_test_clicked',
  recordSteps: 'record_steps_clicked',
  createdEnvironment: 'created_environment',
  saveExtractedFunctions: 'save_functions_in_extract_modal_clicked',
  extractFunction: 'extract_function_clicked',
  codeEditor: 'interacting_with_code_editor',
  pickElement: 'pick_element_clicked',
  addedApi: 'added_api',
  addedFunction: 'added_function',
  generateAutomation: 'generate_automation_clicked',
  testDataSelected: 'test_data_selected',
  locatorPreference: 'updated_locator_preference',
  savePagesAndSteps: 'save_pages_and_steps_clicked',
  loginToContinue: 'login_to_continue_clicked',
} as const;

export type TrackedEvent = (typeof TRACKED_EVENTS)[keyof typeof TRACKED_EVENTS];

export const PAGE_VIEWS = { webRecorder: 'WebRecorder', login: 'Login' } as const;

export type PageView = (typeof PAGE_VIEWS)[keyof typeof PAGE_VIEWS];

export interface AnalyticsSettings {
  writeKey: string;
  /** Host and path of the collector, as the client wants it ("api.segment.io/v1"). */
  apiHost: string;
  protocol: 'http' | 'https';
}

/**
 * The client's settings, or null when nothing may be sent: the user turned "Share product
 * usage" off (`disableTrackEvents`), or no write key or no readable endpoint is configured.
 */
export function analyticsSettings(
  writeKey: string,
  endpoint: string,
  disableTrackEvents: boolean | undefined,
): AnalyticsSettings | null {
  if (disableTrackEvents === true || writeKey.trim() === '') return null;
  let url: URL;
  try {
    url = new URL(endpoint);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  const path = url.pathname.replace(/\/+$/, '');
  return { writeKey, apiHost: `${url.host}${path}`, protocol: url.protocol === 'http:' ? 'http' : 'https' };
}

export interface AnalyticsUser {
  userId: string;
  email: string;
}

/** The user events are sent for: only one whose id and email are both known. */
export function analyticsUser(user: Record<string, unknown> | null): AnalyticsUser | null {
  if (!user) return null;
  const text = (value: unknown) => (typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '');
  const userId = text(user.id);
  const email = text(user.email);
  return userId && email ? { userId, email } : null;
}

export interface AnalyticsSource {
  ideVersion: string;
  os: string;
  osVersion: string;
}

/** An event's properties with those every event carries. */
export function eventProperties(
  user: AnalyticsUser,
  source: AnalyticsSource,
  properties: Record<string, unknown> = {},
): Record<string, unknown> {
  return {
    ...properties,
    userId: user.userId,
    email: user.email,
    source: 'ide',
    ide_version: source.ideVersion,
    os: source.os,
    os_version: source.osVersion,
  };
}
