// The JSON side of the project's data files: reading a file's object (an empty file is a new,
// empty document), picking typed values out of it, and writing it so that a diff shows one
// change per line: two-space indentation, a list of plain values (a table row, a column list)
// on one line, keys in the order they were read. Keys this program does not know are kept.

export class DataFileError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'DataFileError';
  }
}

export type JsonObject = Record<string, unknown>;

export function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The file's top-level object; {} for an empty file; a DataFileError for anything else. */
export function readObject(text: string, what: string): JsonObject {
  if (text.trim() === '') return {};
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    throw new DataFileError(`${what} is not valid JSON: ${(error as Error).message}`);
  }
  if (!isObject(value)) throw new DataFileError(`${what} must hold a JSON object`);
  return value;
}

/** A text field: strings as they are, numbers and booleans as their text, anything else ''. */
export function text(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return '';
}

export function list(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

export function textList(value: unknown): string[] {
  return list(value).map(text);
}

/** A table's rows, each as long as the column list (short rows padded, long ones kept). */
export function rowsOf(value: unknown, width: number): string[][] {
  return list(value).map((row) => {
    const cells = textList(row);
    while (cells.length < width) cells.push('');
    return cells;
  });
}

/** name/value pairs, in order; entries without a name are dropped. */
export function pairsOf(value: unknown): { name: string; value: string }[] {
  return list(value)
    .filter(isObject)
    .map((entry) => ({ ...entry, name: text(entry.name), value: text(entry.value) }))
    .filter((entry) => entry.name !== '' || entry.value !== '');
}

/** A map of texts (environment name -> value). */
export function textMap(value: unknown): Record<string, string> {
  if (!isObject(value)) return {};
  return Object.fromEntries(Object.entries(value).map(([key, entry]) => [key, text(entry)]));
}

const isPlain = (value: unknown) => value === null || ['string', 'number', 'boolean'].includes(typeof value);

function write(value: unknown, indent: string): string {
  if (Array.isArray(value)) {
    if (value.length === 0) return '[]';
    if (value.every(isPlain)) return `[${value.map((item) => JSON.stringify(item)).join(', ')}]`;
    const inner = indent + '  ';
    return `[\n${value.map((item) => inner + write(item, inner)).join(',\n')}\n${indent}]`;
  }
  if (isObject(value)) {
    const entries = Object.entries(value).filter(([, entry]) => entry !== undefined);
    if (entries.length === 0) return '{}';
    const inner = indent + '  ';
    return `{\n${entries.map(([key, entry]) => `${inner}${JSON.stringify(key)}: ${write(entry, inner)}`).join(',\n')}\n${indent}}`;
  }
  return JSON.stringify(value ?? null);
}

/** The file's text: readable JSON ending in a line feed. */
export function writeObject(value: JsonObject): string {
  return `${write(value, '')}\n`;
}
