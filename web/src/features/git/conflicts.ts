// Conflict markers in a merged file: the blocks between "<<<<<<<", "=======" and ">>>>>>>"
// lines hold our side (HEAD) and the side being merged in.

export type Resolution = 'ours' | 'theirs' | 'both';

const START = /^<{7}(?: |$)/;
const MIDDLE = /^={7}$/;
const BASE = /^\|{7}(?: |$)/; // diff3 style: the common ancestor's lines, dropped on resolving
const END = /^>{7}(?: |$)/;

/** Number of conflict blocks left in the text. */
export function conflictCount(text: string): number {
  return text.split('\n').filter((line) => START.test(line.replace(/\r$/, ''))).length;
}

/**
 * Resolves every conflict block the same way. An unterminated block (a marker typed by hand,
 * say) is left as it is rather than guessed at.
 */
export function resolveAll(text: string, resolution: Resolution): string {
  const lines = text.split('\n');
  const out: string[] = [];
  let i = 0;
  while (i < lines.length) {
    const bare = (line: string) => line.replace(/\r$/, '');
    if (!START.test(bare(lines[i]))) {
      out.push(lines[i++]);
      continue;
    }
    const ours: string[] = [];
    const theirs: string[] = [];
    let j = i + 1;
    let part: 'ours' | 'base' | 'theirs' = 'ours';
    for (; j < lines.length; j++) {
      const line = bare(lines[j]);
      if (part !== 'theirs' && BASE.test(line)) part = 'base';
      else if (part !== 'theirs' && MIDDLE.test(line)) part = 'theirs';
      else if (part === 'theirs' && END.test(line)) break;
      else if (part === 'ours') ours.push(lines[j]);
      else if (part === 'theirs') theirs.push(lines[j]);
    }
    if (j >= lines.length) {
      out.push(...lines.slice(i));
      break;
    }
    if (resolution !== 'theirs') out.push(...ours);
    if (resolution !== 'ours') out.push(...theirs);
    i = j + 1;
  }
  return out.join('\n');
}
