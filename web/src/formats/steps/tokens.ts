// The step language's vocabulary: every part of a step and every structural element of a file is
// marked by a start key and (for most) an end key. Readers and writers take their keys from here.

export type PartType =
  | 'action'
  | 'custom_function'
  | 'element'
  | 'variable'
  | 'text'
  | 'json'
  | 'number'
  | 'boolean'
  | 'array'
  | 'url'
  | 'keyboard_keys'
  | 'comment'
  | 'disabled_action'
  | 'disabled_function'
  | 'error'
  | 'api'
  | 'http_message'
  | 'network_log'
  | 'console_log'
  | 'comparator'
  | 'code_block'
  | 'db_query_function'
  | 'response_from_db'
  | 'locator'
  | 'soft_assert'
  | 'email';

export const PART_TYPES: readonly PartType[] = [
  'action',
  'custom_function',
  'element',
  'variable',
  'text',
  'json',
  'number',
  'boolean',
  'array',
  'url',
  'keyboard_keys',
  'comment',
  'disabled_action',
  'disabled_function',
  'error',
  'api',
  'http_message',
  'network_log',
  'console_log',
  'comparator',
  'code_block',
  'db_query_function',
  'response_from_db',
  'locator',
  'soft_assert',
  'email',
];

/** The three kinds of step a test case or function body holds. */
export type StepKind = 'action' | 'customFunction' | 'code';

export interface TokenKeys {
  start: string;
  /** Empty for entries that run to the end of the line (metadata, comment) or are bare words. */
  end: string;
}

/** Keys of the parts, by part type. */
export const PART_KEYS: Readonly<Record<PartType, TokenKeys>> = {
  action: { start: '--', end: '--' },
  custom_function: { start: '__', end: '__' },
  element: { start: '{{', end: '}}' },
  variable: { start: '::', end: '::' },
  text: { start: '[[', end: ']]' },
  json: { start: '[[', end: ']]' },
  number: { start: '[[', end: ']]' },
  boolean: { start: '[[', end: ']]' },
  url: { start: '[[', end: ']]' },
  keyboard_keys: { start: '[[', end: ']]' },
  array: { start: '{[', end: ']}' },
  comment: { start: '#', end: '' },
  disabled_action: { start: '#--', end: '--' },
  disabled_function: { start: '#__', end: '__' },
  error: { start: '**', end: '**' },
  api: { start: '{{', end: '}}' },
  http_message: { start: '{{', end: '}}' },
  network_log: { start: '{{', end: '}}' },
  console_log: { start: '{{', end: '}}' },
  soft_assert: { start: '{{', end: '}}' },
  email: { start: '{{', end: '}}' },
  locator: { start: '{{', end: '}}' },
  comparator: { start: '', end: '' },
  code_block: { start: '>{', end: '}<' },
  db_query_function: { start: '{$', end: '$}' },
  response_from_db: { start: '{:', end: ':}' },
};

/** Structural keys of the files that are not parts of a step. */
export const FILE_KEYS = {
  metadata: '>>',
  formattedText: { start: '${', end: '}' },
  nestedParameters: { start: '((', end: '))' },
  detailedSteps: { start: '^^detailed_steps', end: '^^' },
  expectedResultSeparator: '-->',
  functionBlock: '^^',
  osBlock: { start: '<<os:', end: '>>', close: '<<>>' },
  textBlock: '>>text block<<',
} as const;

/** Between a typed function's type and its name: `Web::login`. */
export const FUNCTION_TYPE_SEPARATOR = '::';

export const COMPARATORS: readonly string[] = [
  'equals',
  'not_equals',
  'contains',
  'equals_ignore_case',
  'contains_ignore_case',
  'regex_match',
  'regex_not_match',
  '==',
  '!=',
  '>',
  '<',
  '>=',
  '<=',
];

/** Part types whose content is written with a call's arguments after it: `{{api}} (([[a]]))`. */
export const PART_TYPES_WITH_ARGUMENTS: readonly PartType[] = ['custom_function', 'api', 'db_query_function'];
