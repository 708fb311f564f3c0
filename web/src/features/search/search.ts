// What the search panel shows of a found file: the lines that hold the text, cut around it.

/** The project's own text files: every kind of file the workbench writes ends with ".zelt". */
export const SEARCHED_SUFFIXES = ['.zelt'] as const;

/** Lines listed per file; the file itself shows the rest. */
const LINES_PER_FILE = 20;
/** Characters kept before the match, so the match is in view in a narrow panel. */
const CONTEXT = 24;

export interface LineHit {
  /** From 1. */
  number: number;
  before: string;
  match: string;
  after: string;
}

export interface FileHit {
  path: string;
  lines: LineHit[];
}

/** The lines that hold `text` (exactly, as the back end compares), with the first match cut out. */
export function findLines(content: string, text: string, limit = LINES_PER_FILE): LineHit[] {
  if (text === '') return [];
  const hits: LineHit[] = [];
  const lines = content.split(/\r?\n/);
  for (let i = 0; i < lines.length && hits.length < limit; i++) {
    const at = lines[i].indexOf(text);
    if (at < 0) continue;
    const from = Math.max(0, at - CONTEXT);
    hits.push({
      number: i + 1,
      before: (from > 0 ? '…' : '') + lines[i].slice(from, at).trimStart(),
      match: text,
      after: lines[i].slice(at + text.length, at + text.length + 80),
    });
  }
  return hits;
}

/** Whether a file's name (not its folders) holds the typed text, ignoring case. */
export function matchesName(path: string, text: string): boolean {
  const name = path.slice(path.lastIndexOf('/') + 1).toLowerCase();
  return name.includes(text.trim().toLowerCase());
}
