// Test suites (".suite.zelt", in the project's "test-suite" folder) and run profiles
// (".profile.zelt", in the project's "run-profile" folder or, for the user's own, in the
// application data folder's "run-profile"). Both are JSON objects written with two-space
// indentation:
//   suite:   {"name": "Smoke", "description": "", "tests": ["test/login.web.tc.zelt", ...]}
//   profile: {"name": "Nightly", "description": "", "environment": "staging",
//             "suites": ["test-suite/smoke.suite.zelt"], "tests": ["test/extra.web.tc.zelt"],
//             "browser": "chromium", "headless": true, "retries": 0, "workers": 1}
// Paths are relative to the project folder. Keys this program does not know are kept.

export const SUITE_SUFFIX = '.suite.zelt';
export const PROFILE_SUFFIX = '.profile.zelt';
export const SUITE_FOLDER = 'test-suite';
export const PROFILE_FOLDER = 'run-profile';
export const USER_PROFILES_LABEL = 'My Profiles(visible only to you)';

export interface TestSuite {
  name: string;
  description: string;
  tests: string[];
  [other: string]: unknown;
}

export interface RunProfile {
  name: string;
  description: string;
  environment: string;
  suites: string[];
  tests: string[];
  browser: string;
  headless: boolean;
  retries: number;
  workers: number;
  [other: string]: unknown;
}

export class FormatError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'FormatError';
  }
}

function objectOf(text: string, what: string): Record<string, unknown> {
  if (text.trim() === '') return {};
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    throw new FormatError(`${what} is not valid JSON: ${(error as Error).message}`);
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new FormatError(`${what} must hold a JSON object`);
  }
  return value as Record<string, unknown>;
}

function textList(value: unknown, key: string, what: string): string[] {
  if (value === undefined) return [];
  if (!Array.isArray(value) || value.some((item) => typeof item !== 'string')) {
    throw new FormatError(`${what}: "${key}" must be a list of paths`);
  }
  return value as string[];
}

function optional<T>(value: unknown, type: string, fallback: T, key: string, what: string): T {
  if (value === undefined) return fallback;
  if (typeof value !== type) throw new FormatError(`${what}: "${key}" must be a ${type}`);
  return value as T;
}

/** The name a suite or profile gets from its file name when it has none of its own. */
export function nameFromFile(fileName: string): string {
  const base = fileName.split('/').pop() ?? fileName;
  return base.replace(/\.(suite|profile)\.zelt$/, '');
}

/** Reads a suite file; an empty file is an empty suite. */
export function parseSuite(text: string, fileName: string): TestSuite {
  const what = `The test suite ${fileName}`;
  const raw = objectOf(text, what);
  return {
    ...raw,
    name: optional(raw.name, 'string', nameFromFile(fileName), 'name', what),
    description: optional(raw.description, 'string', '', 'description', what),
    tests: textList(raw.tests, 'tests', what),
  };
}

/** Reads a profile file; an empty file is a profile with the defaults. */
export function parseProfile(text: string, fileName: string): RunProfile {
  const what = `The run profile ${fileName}`;
  const raw = objectOf(text, what);
  const count = (key: string, fallback: number, least: number): number => {
    const value = optional(raw[key], 'number', fallback, key, what);
    if (!Number.isInteger(value) || value < least) throw new FormatError(`${what}: "${key}" must be a whole number`);
    return value;
  };
  return {
    ...raw,
    name: optional(raw.name, 'string', nameFromFile(fileName), 'name', what),
    description: optional(raw.description, 'string', '', 'description', what),
    environment: optional(raw.environment, 'string', '', 'environment', what),
    suites: textList(raw.suites, 'suites', what),
    tests: textList(raw.tests, 'tests', what),
    browser: optional(raw.browser, 'string', 'chromium', 'browser', what),
    headless: optional(raw.headless, 'boolean', false, 'headless', what),
    retries: count('retries', 0, 0),
    workers: count('workers', 1, 1),
  };
}

export const serialize = (value: TestSuite | RunProfile): string => `${JSON.stringify(value, null, 2)}\n`;
