// Values may hold the very keys that end them ("]]" inside a text, "))" inside a locator
// parameter). Where the layout cannot express such a value, a backslash goes between the two
// characters of the key ("]\]"), and one more backslash wherever backslashes already stand there,
// so the reader can undo it exactly. Values without such a key are written unchanged.

function escapeRegex(text: string): string {
  return text.replace(/[\\^$.*+?()[\]{}|]/g, '\\$&');
}

/**
 * Breaks every occurrence of the two-character keys in `content`, and also a last character
 * that would form `endKey` together with the end key written after it.
 */
export function escapeKeys(content: string, keys: readonly string[], endKey?: string): string {
  let result = content;
  for (const key of keys) {
    const [first, second] = [escapeRegex(key[0]), escapeRegex(key[1])];
    result = result.replace(new RegExp(`${first}(\\\\*)(?=${second})`, 'g'), (_m, run: string) => `${key[0]}${run}\\`);
  }
  if (endKey) {
    const first = escapeRegex(endKey[0]);
    result = result.replace(new RegExp(`${first}(\\\\*)$`), (_m, run: string) => `${endKey[0]}${run}\\`);
  }
  return result;
}

export function unescapeKeys(content: string, keys: readonly string[], endKey?: string): string {
  let result = content;
  if (endKey) {
    const first = escapeRegex(endKey[0]);
    result = result.replace(new RegExp(`${first}\\\\(\\\\*)$`), (_m, run: string) => `${endKey[0]}${run}`);
  }
  for (const key of keys) {
    const [first, second] = [escapeRegex(key[0]), escapeRegex(key[1])];
    result = result.replace(new RegExp(`${first}\\\\(\\\\*)(?=${second})`, 'g'), (_m, run: string) => `${key[0]}${run}`);
  }
  return result;
}

/**
 * Writes `separator` inside a field as backslash + separator ("\;" in element lines); backslashes
 * that would stand before a separator or at the field's end are doubled.
 */
export function escapeSeparator(field: string, separator: string): string {
  const sep = escapeRegex(separator);
  return field
    .replace(new RegExp(`(\\\\*)${sep}`, 'g'), (_m, slashes: string) => `${slashes}${slashes}\\${separator}`)
    .replace(/(\\+)$/, '$1$1');
}

/** Splits at every separator that is not escaped and undoes the escaping in each field. */
export function splitEscaped(text: string, separator: string): string[] {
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
