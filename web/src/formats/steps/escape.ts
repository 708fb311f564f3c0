// Values may hold the very keys that end them ("]]" inside a text, "))" inside a locator
// parameter). Where the layout cannot express such a value, a backslash goes between the two
// characters of the key ("]\]"), and one more backslash wherever backslashes already stand there,
// so the reader can undo it exactly. Values without such a key are written unchanged.

export function escapeRegex(text: string): string {
  return text.replace(/[\\^$.*+?()[\]{}|]/g, '\\$&');
}

interface KeyPatterns {
  escapeInside: RegExp;
  escapeAtEnd: RegExp;
  unescapeInside: RegExp;
  unescapeAtEnd: RegExp;
}

const patternCache = new Map<string, KeyPatterns>();

function patternsOf(key: string): KeyPatterns {
  let patterns = patternCache.get(key);
  if (!patterns) {
    const [first, second] = [escapeRegex(key[0]), escapeRegex(key[1])];
    patterns = {
      escapeInside: new RegExp(`${first}(\\\\*)(?=${second})`, 'g'),
      escapeAtEnd: new RegExp(`${first}(\\\\*)$`),
      unescapeInside: new RegExp(`${first}\\\\(\\\\*)(?=${second})`, 'g'),
      unescapeAtEnd: new RegExp(`${first}\\\\(\\\\*)$`),
    };
    patternCache.set(key, patterns);
  }
  return patterns;
}

/**
 * Breaks every occurrence of the two-character keys in `content`, and also a last character
 * that would form `endKey` together with the end key written after it.
 */
export function escapeKeys(content: string, keys: readonly string[], endKey?: string): string {
  let result = content;
  for (const key of keys) {
    if (!result.includes(key[0])) continue;
    result = result.replace(patternsOf(key).escapeInside, (_m, run: string) => `${key[0]}${run}\\`);
  }
  if (endKey && result.includes(endKey[0])) {
    result = result.replace(patternsOf(endKey).escapeAtEnd, (_m, run: string) => `${endKey[0]}${run}\\`);
  }
  return result;
}

export function unescapeKeys(content: string, keys: readonly string[], endKey?: string): string {
  if (!content.includes('\\')) return content;
  let result = content;
  if (endKey) {
    result = result.replace(patternsOf(endKey).unescapeAtEnd, (_m, run: string) => `${endKey[0]}${run}`);
  }
  for (const key of keys) {
    result = result.replace(patternsOf(key).unescapeInside, (_m, run: string) => `${key[0]}${run}`);
  }
  return result;
}

/**
 * Writes `separator` inside a field as backslash + separator ("\;" in element lines); backslashes
 * that would stand before a separator or at the field's end are doubled.
 */
export function escapeSeparator(field: string, separator: string): string {
  if (!field.includes(separator) && !field.endsWith('\\')) return field;
  return field
    .split(separator)
    .map((piece, i, pieces) => (i < pieces.length - 1 ? piece.replace(/(\\*)$/, '$1$1') + '\\' : piece))
    .join(separator)
    .replace(/(\\+)$/, '$1$1');
}

/** A file's lines, a carriage return before a line feed taken as part of the line break. */
export function splitLines(text: string): string[] {
  const lines = text.split('\n');
  return text.includes('\r') ? lines.map((line) => (line.endsWith('\r') ? line.slice(0, -1) : line)) : lines;
}

/** Splits "key: value" (a metadata line without its ">>") at the first ":", both sides trimmed. */
export function splitKeyValue(body: string): [string, string] {
  const colon = body.indexOf(':');
  return colon < 0 ? [body.trim(), ''] : [body.slice(0, colon).trim(), body.slice(colon + 1).trim()];
}

/** Splits at every separator that is not escaped and undoes the escaping in each field. */
export function splitEscaped(text: string, separator: string): string[] {
  if (!text.includes('\\')) return text.split(separator);
  const fields: string[] = [];
  let current = '';
  let i = 0;
  while (i < text.length) {
    if (text[i] === '\\') {
      let run = 0;
      while (text[i + run] === '\\') run += 1;
      const atSeparator = text.startsWith(separator, i + run);
      const atEnd = i + run === text.length;
      if (atSeparator || atEnd) {
        current += '\\'.repeat(Math.floor(run / 2));
        i += run;
        if (atSeparator && run % 2 === 1) {
          current += separator;
          i += separator.length;
        }
        continue;
      }
      current += '\\'.repeat(run);
      i += run;
      continue;
    }
    if (text.startsWith(separator, i)) {
      fields.push(current);
      current = '';
      i += separator.length;
      continue;
    }
    current += text[i];
    i += 1;
  }
  fields.push(current);
  return fields;
}
