// Reads one JSON value that starts at a position inside a longer text, so a value whose
// strings hold the tools' "::" separator (XPath axes such as `following-sibling::div`) is
// read whole instead of being cut at the first "::".

export interface JsonAt {
  value: unknown;
  /** Index just after the value. */
  end: number;
}

function skipSpace(text: string, from: number): number {
  let at = from;
  while (at < text.length && /\s/.test(text[at])) at += 1;
  return at;
}

/** Index just after the string that opens at `from`, or -1 when it never closes. */
function stringEnd(text: string, from: number): number {
  for (let at = from + 1; at < text.length; at += 1) {
    if (text[at] === '\\') at += 1;
    else if (text[at] === '"') return at + 1;
  }
  return -1;
}

/** Index just after the object or array that opens at `from`, or -1 when unbalanced. */
function containerEnd(text: string, from: number): number {
  let depth = 0;
  for (let at = from; at < text.length; at += 1) {
    const c = text[at];
    if (c === '"') {
      const end = stringEnd(text, at);
      if (end < 0) return -1;
      at = end - 1;
    } else if (c === '{' || c === '[') depth += 1;
    else if (c === '}' || c === ']') {
      depth -= 1;
      if (depth === 0) return at + 1;
    }
  }
  return -1;
}

/** The JSON value starting at `from` (after blanks), or null when none can be read there. */
export function readJsonAt(text: string, from: number): JsonAt | null {
  const start = skipSpace(text, from);
  const first = text[start];
  let end: number;
  if (first === '{' || first === '[') end = containerEnd(text, start);
  else if (first === '"') end = stringEnd(text, start);
  else {
    const match = /^(?:-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?|true|false|null)/.exec(text.slice(start));
    end = match ? start + match[0].length : -1;
    // "42abc" is no value: a bare value must end at a blank, a separator or the end.
    if (end >= 0 && end < text.length && /[\w.$]/.test(text[end])) end = -1;
  }
  if (end < 0) return null;
  try {
    return { value: JSON.parse(text.slice(start, end)), end };
  } catch {
    return null;
  }
}

/**
 * The value after a marker: read as one JSON value first; only when that fails, the text up
 * to the next "::" (the older form some tools print) is tried.
 */
export function readJsonAfter(text: string, from: number): JsonAt | null {
  const whole = readJsonAt(text, from);
  if (whole) return whole;
  const stop = text.indexOf('::', from);
  const end = stop < 0 ? text.length : stop;
  try {
    return { value: JSON.parse(text.slice(from, end)), end };
  } catch {
    return null;
  }
}
