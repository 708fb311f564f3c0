// What the import configurations (".jira.import.zelt", ".csv.import.zelt") share: a JSON
// object, read over the defaults key by key, written with four-space indentation.

export type TestCaseKind = 'web' | 'api' | 'mobile';

/** The configuration's object; an empty file is an empty object. */
export function readConfigObject(text: string): Record<string, unknown> {
  let parsed: unknown;
  try {
    parsed = text.trim() === '' ? {} : JSON.parse(text);
  } catch {
    throw new Error('This import configuration is not valid JSON.');
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) {
    throw new Error('This import configuration is not a JSON object.');
  }
  return parsed as Record<string, unknown>;
}

/** The text fields of `base` taken from `given` where it has texts for them. */
export function textsOver<T extends object>(base: T, given: unknown): T {
  const out = { ...base };
  const from = typeof given === 'object' && given !== null ? (given as Record<string, unknown>) : {};
  for (const key of Object.keys(base) as (keyof T)[]) {
    const value = from[key as string];
    if (typeof base[key] === 'string' && typeof value === 'string') out[key] = value as T[keyof T];
  }
  return out;
}

export function testCaseKind(value: unknown): TestCaseKind {
  return value === 'api' || value === 'mobile' ? value : 'web';
}

export function writeConfigObject(config: object): string {
  return `${JSON.stringify(config, null, 4)}\n`;
}
