// The user's preference files. The back end reads `disableHealthCheck` from the user file, so
// its key set and layout stay fixed: exactly these keys, four-space indentation.

export interface BehaviourTracking {
  firstTime: boolean;
  runTooltipShown: boolean;
  firstTimeRecording: boolean;
}

export interface UserPreferences {
  theme: string;
  lastOpenProject: string;
  projects: unknown[];
  zoomLevel?: number;
  hideLoginInstructions?: boolean;
  disableHealthCheck: boolean;
  disableTrackEvents: boolean;
  behaviourTracking: BehaviourTracking;
}

export const USER_PREFERENCE_KEYS = [
  'theme',
  'lastOpenProject',
  'projects',
  'zoomLevel',
  'hideLoginInstructions',
  'disableHealthCheck',
  'disableTrackEvents',
  'behaviourTracking',
] as const;

export const PREFERENCES_FOLDER = '.preferences';
export const USER_PREFERENCE_FILE = 'user.preference';

export function defaultUserPreferences(): UserPreferences {
  return {
    theme: 'dark',
    lastOpenProject: '',
    projects: [],
    disableHealthCheck: false,
    disableTrackEvents: false,
    behaviourTracking: { firstTime: true, runTooltipShown: false, firstTimeRecording: true },
  };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A stored file's top-level object; null when the text is missing, not JSON or not an object. */
function storedObject(text: string | null): Record<string, unknown> | null {
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return isObject(value) ? value : null;
  } catch {
    return null;
  }
}

/**
 * Reads a stored file's text; anything unreadable falls back to the defaults, and only the
 * known keys survive so that stray keys never reach the file again.
 */
export function parseUserPreferences(text: string | null): UserPreferences {
  const defaults = defaultUserPreferences();
  const stored = storedObject(text);
  if (stored === null) return defaults;
  const merged: Record<string, unknown> = { ...defaults };
  for (const key of USER_PREFERENCE_KEYS) {
    if (key in stored) merged[key] = stored[key];
  }
  if (!Array.isArray(merged.projects)) merged.projects = [];
  if (!isObject(merged.behaviourTracking)) merged.behaviourTracking = defaults.behaviourTracking;
  return merged as unknown as UserPreferences;
}

export function serializeUserPreferences(preferences: UserPreferences): string {
  const kept: Record<string, unknown> = {};
  const source = preferences as unknown as Record<string, unknown>;
  for (const key of USER_PREFERENCE_KEYS) {
    if (source[key] !== undefined) kept[key] = source[key];
  }
  return JSON.stringify(kept, null, 4);
}

export interface ProjectPreferences {
  lastActiveFile: string;
  openFiles: string[];
  environment: string;
  tabPreferences: Record<string, unknown>;
  appPaths: Record<string, unknown>;
  activeNavTab: string;
  expandPreferences: string[];
}

export function defaultProjectPreferences(): ProjectPreferences {
  return {
    lastActiveFile: '',
    openFiles: [],
    environment: '',
    tabPreferences: {},
    appPaths: {},
    activeNavTab: 'test_case',
    expandPreferences: [],
  };
}

export function parseProjectPreferences(text: string | null): ProjectPreferences {
  const defaults = defaultProjectPreferences();
  const stored = storedObject(text);
  if (stored === null) return defaults;
  const merged = { ...defaults } as unknown as Record<string, unknown>;
  for (const key of Object.keys(defaults)) {
    if (key in stored) merged[key] = stored[key];
  }
  const result = merged as unknown as ProjectPreferences;
  if (!Array.isArray(result.openFiles)) result.openFiles = [];
  if (!Array.isArray(result.expandPreferences)) result.expandPreferences = [];
  return result;
}

/** The per-project file lives beside the user file, named after the project's path. */
export function projectPreferenceFileName(projectPath: string): string {
  return `${projectPath.replace(/[\\/]/g, '_')}.preference`;
}

/** Zoom levels are kept as a factor; the page applies it to its root font size. */
export function clampZoom(level: number | undefined): number {
  if (typeof level !== 'number' || !Number.isFinite(level)) return 1;
  return Math.min(2, Math.max(0.5, level));
}
