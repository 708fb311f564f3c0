// Reading a test case again after a change: only the pieces whose lines changed are read; the
// others, and their step records, are kept. An editor of a long test case reads its text after
// every keystroke, and the result is always the one a full read gives.

import { splitLines } from './escape';
import type { Step, TestCaseFile } from './model';
import type { ReadContext } from './stepLine';
import { readTestCaseItem, testCaseHeadOf, type TestCaseItem } from './testCase';

/** A piece of the file and its lines, [start, end). */
interface Placed {
  item: TestCaseItem;
  start: number;
  end: number;
}

/** A test case as read, with what reading it again needs. */
export interface TestCaseReading {
  readonly text: string;
  readonly context: ReadContext;
  readonly file: TestCaseFile;
  readonly lines: readonly string[];
  readonly pieces: readonly Placed[];
}

/**
 * The test case in `text`, reading again only what changed since `previous` (read with the same
 * context). The file equals `readTestCase(text, context)`; unchanged steps keep their records.
 */
export function rereadTestCase(
  previous: TestCaseReading | undefined,
  text: string,
  context: ReadContext,
): TestCaseReading {
  if (previous && previous.context === context && previous.text === text) return previous;
  const lines = splitLines(text);
  if (!previous || previous.context !== context) return reading(text, context, lines, readPieces(lines, 0, context));
  return reading(text, context, lines, rereadPieces(previous, lines, context), previous.file.steps);
}

function readPieces(lines: readonly string[], from: number, context: ReadContext): Placed[] {
  const pieces: Placed[] = [];
  for (let i = from; i < lines.length;) {
    const [item, next] = readTestCaseItem(lines, i, context);
    pieces.push({ item, start: i, end: Math.min(next, lines.length) });
    i = next;
  }
  return pieces;
}

function rereadPieces(previous: TestCaseReading, lines: readonly string[], context: ReadContext): Placed[] {
  const old = previous.lines;
  const { pieces } = previous;
  // The changed lines: [same, old.length - tail) before, [same, newEnd) now.
  const shorter = Math.min(old.length, lines.length);
  let same = 0;
  while (same < shorter && old[same] === lines[same]) same += 1;
  let tail = 0;
  while (tail < shorter - same && old[old.length - 1 - tail] === lines[lines.length - 1 - tail]) tail += 1;
  const newEnd = lines.length - tail;
  const shift = lines.length - old.length;

  // Read again from the piece ending at or after the first changed line: a block left open at
  // the end of the file takes in the lines added after it.
  let first = 0;
  while (first < pieces.length - 1 && pieces[first].end < same) first += 1;
  const start = pieces.length > 0 ? pieces[first].start : 0;

  // Read until a piece ends where an old piece began, past the change: the rest is unchanged.
  const fresh: Placed[] = [];
  let resume = first;
  for (let i = start; i < lines.length;) {
    const [item, next] = readTestCaseItem(lines, i, context);
    const end = Math.min(next, lines.length);
    fresh.push({ item, start: i, end });
    i = next;
    if (i < newEnd) continue;
    while (resume < pieces.length && pieces[resume].start < i - shift) resume += 1;
    if (resume < pieces.length && pieces[resume].start === i - shift) break;
  }
  if (fresh.length === 0 || fresh[fresh.length - 1].end >= lines.length) resume = pieces.length;
  const rest = pieces.slice(resume);
  return [
    ...pieces.slice(0, first),
    ...fresh,
    ...(shift === 0 ? rest : rest.map((piece) => ({ ...piece, start: piece.start + shift, end: piece.end + shift }))),
  ];
}

/**
 * The file of the pieces; a kept step whose number changed gets a new record with its number.
 * Steps that are all the records `before` holds are `before` itself.
 */
function reading(
  text: string,
  context: ReadContext,
  lines: readonly string[],
  pieces: Placed[],
  before?: readonly Step[],
): TestCaseReading {
  const steps: Step[] = [];
  let next = 1;
  for (let p = 0; p < pieces.length; p += 1) {
    const { item } = pieces[p];
    if (item.kind !== 'step') continue;
    let step = item.step;
    const number = step.kind === 'comment' ? undefined : next++;
    if (step.number !== number) {
      step = { ...step };
      if (number === undefined) delete step.number;
      else step.number = number;
      pieces[p] = { ...pieces[p], item: { kind: 'step', step } };
    }
    steps.push(step);
  }
  const same = before?.length === steps.length && steps.every((step, i) => step === before[i]);
  const file = { ...testCaseHeadOf(pieces.map((piece) => piece.item)), steps: same ? (before as Step[]) : steps };
  return { text, context, file, lines, pieces };
}
