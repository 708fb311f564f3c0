// Test case files: metadata, the written-out manual steps, then one line per step.

import { defaultCatalog, type Catalog, type TestCaseType } from './catalog';
import { splitKeyValue, splitLines } from './escape';
import type { CodeLine, ManualStep, Step, TestCaseFile, TestCaseMetadata } from './model';
import {
  BLOCKING_NOTES,
  numberSteps,
  readStepLine,
  SaveRefusedError,
  singleLine,
  writeStepLine,
  type ReadContext,
} from './stepLine';
import { FILE_KEYS } from './tokens';

const METADATA_KEYS = [
  'testDataType',
  'summary',
  'tags',
  'feature',
  'ticketUrl',
  'testCaseId',
  'importSource',
  'priority',
  'aiRequestId',
] as const;
const MOBILE_METADATA_KEYS = ['mobileApp', 'mobileOs'] as const;

/**
 * Marks a manual step's precondition on the step's own line. (Written on a line of its own, a
 * precondition would read back as a manual step of its own.)
 */
export const PRECONDITION_MARKER = ' [precondition] ';

/** The test case type a file's name gives: ".api.tc.zelt" api, ".mobile.tc.zelt" mobile, else web. */
export function testCaseTypeOf(path: string): TestCaseType {
  const lower = path.toLowerCase();
  if (lower.endsWith('.api.tc.zelt')) return 'api';
  if (lower.endsWith('.mobile.tc.zelt')) return 'mobile';
  return 'web';
}

/** The test data file that goes with a test case: ".tc.zelt" replaced by ".td.zelt". */
export function testDataPathOf(path: string): string {
  return path.replace(/\.tc\.zelt$/i, '.td.zelt');
}

export function emptyMetadata(): TestCaseMetadata {
  return {
    testDataType: 'NONE',
    summary: '',
    tags: [],
    feature: '',
    ticketUrl: '',
    testCaseId: '',
    importSource: '',
    priority: null,
    aiRequestId: '',
    other: [],
  };
}

// ---- Writing ----

/** The tags with the default labels of the steps' syntaxes added and the unused ones removed. */
export function alignTags(
  tags: readonly string[],
  steps: readonly Step[],
  catalog: Catalog = defaultCatalog,
  used: readonly string[] = usedLabels(steps, catalog),
): string[] {
  const known = catalog.allLabels();
  const kept = tags.filter((tag) => !known.has(tag) || used.includes(tag));
  return [...kept, ...used.filter((label) => !kept.includes(label))];
}

/** The labels of the steps' syntaxes (code blocks' steps included), in the order first used. */
function usedLabels(steps: readonly Step[], catalog: Catalog): string[] {
  const used = new Set<string>();
  const visit = (step: Step) => {
    const labels = step.syntaxKey ? (catalog.syntax(step.syntaxKey)?.labels ?? []) : [];
    for (const label of labels) used.add(label);
    for (const line of step.code ?? []) if ('step' in line) visit(line.step);
  };
  steps.forEach(visit);
  return [...used];
}

function metadataValue(metadata: TestCaseMetadata, key: string, tags: string[]): string {
  switch (key) {
    case 'tags':
      return tags.join(', ');
    case 'mobileOs':
      return (metadata.mobileOs ?? []).join(', ');
    case 'priority':
      return metadata.priority !== null && metadata.priority >= 0 ? String(metadata.priority) : '';
    default:
      return String((metadata as unknown as Record<string, unknown>)[key] ?? '');
  }
}

export function writeManualStep(step: ManualStep): string {
  let line = singleLine(step.action, 'A manual step');
  if (step.precondition) line += PRECONDITION_MARKER + singleLine(step.precondition, 'A precondition');
  if (step.expected) line += ` ${FILE_KEYS.expectedResultSeparator} ${singleLine(step.expected, 'An expected result')}`;
  return line;
}

/** The first note that keeps these steps from being saved with validation, if any. */
export function blockingNote(steps: readonly Step[]): string | undefined {
  for (const step of steps) {
    const note = step.notes.find((n) => BLOCKING_NOTES.includes(n));
    if (note) return note;
    for (const line of step.code ?? []) {
      const inner = 'step' in line ? blockingNote([line.step]) : undefined;
      if (inner) return inner;
    }
  }
  return undefined;
}

export interface WriteOptions {
  testCaseType?: TestCaseType;
  catalog?: Catalog;
  /** Refuse steps that could not be read, with the reader's note as the message. */
  validate?: boolean;
  /** Lines of steps written before, reused for the same step records. */
  lineCache?: StepLineCache;
}

/**
 * The lines of the steps written so far, by step record. A step record is never changed once
 * made (an edit makes a new one), so its line stands, and writing a long test case again after
 * one edit writes one line. A record copied only to give it another number (a step inserted
 * above it) shares its parts with the record it was copied from and writes the same line. The
 * steps of the last write are kept whole: a change of the metadata writes no step.
 */
export class StepLineCache {
  private readonly lines = new WeakMap<Step, string>();
  private readonly byParts = new WeakMap<readonly unknown[], { step: Step; line: string }>();
  private last?: { steps: readonly Step[]; text: string; labels: string[] };

  constructor(readonly catalog: Catalog = defaultCatalog) {}

  line(step: Step): string {
    let line = this.lines.get(step);
    if (line !== undefined) return line;
    const copied = this.byParts.get(step.parts);
    line = copied && writesAlike(copied.step, step) ? copied.line : writeStepLine(step, this.catalog);
    this.lines.set(step, line);
    this.byParts.set(step.parts, { step, line });
    return line;
  }

  /** The steps' lines, each ended by a line feed. */
  stepsText(steps: readonly Step[]): string {
    return this.stepsOf(steps).text;
  }

  /** The labels of the steps' syntaxes, in the order the steps first use them. */
  labels(steps: readonly Step[]): string[] {
    return this.stepsOf(steps).labels;
  }

  private stepsOf(steps: readonly Step[]): { text: string; labels: string[] } {
    if (this.last?.steps !== steps) {
      this.last = {
        steps,
        text: steps.map((step) => `${this.line(step)}\n`).join(''),
        labels: usedLabels(steps, this.catalog),
      };
    }
    return this.last;
  }
}

/** Whether two step records write the same line (their numbers and notes aside). */
function writesAlike(a: Step, b: Step): boolean {
  return (
    a.kind === b.kind &&
    a.syntaxKey === b.syntaxKey &&
    a.parts === b.parts &&
    a.variable === b.variable &&
    a.disabled === b.disabled &&
    a.source === b.source &&
    a.code === b.code
  );
}

export function writeTestCase(file: TestCaseFile, options: WriteOptions = {}): string {
  const catalog = options.catalog ?? defaultCatalog;
  if (options.validate) {
    const note = blockingNote(file.steps);
    if (note) throw new SaveRefusedError(note);
  }
  const { metadata } = file;
  const cache = options.lineCache?.catalog === catalog ? options.lineCache : undefined;
  const tags = alignTags(metadata.tags, file.steps, catalog, cache?.labels(file.steps));
  const mobile =
    options.testCaseType === 'mobile' || metadata.mobileApp !== undefined || metadata.mobileOs !== undefined;
  const keys: string[] = [...METADATA_KEYS, ...(mobile ? MOBILE_METADATA_KEYS : [])];
  const lines = [
    ...keys.map((key) => [key, metadataValue(metadata, key, tags)]),
    ...metadata.other.map((m) => [m.key, m.value]),
  ];
  let text = lines.map(([key, value]) => `${FILE_KEYS.metadata}${key}: ${singleLine(value, `The ${key}`)}\n`).join('');
  text += '\n';
  if (file.manualSteps.length > 0) {
    text += `\n${FILE_KEYS.detailedSteps.start}\n`;
    text += file.manualSteps.map((step) => `${writeManualStep(step)}\n`).join('');
    text += `${FILE_KEYS.detailedSteps.end}\n\n`;
  } else {
    text += '\n';
  }
  text += cache ? cache.stepsText(file.steps) : file.steps.map((step) => `${writeStepLine(step, catalog)}\n`).join('');
  return `${text}\n`;
}

// ---- Reading ----

function readMetadataLine(metadata: TestCaseMetadata, line: string): void {
  const [key, value] = splitKeyValue(line.trim().slice(FILE_KEYS.metadata.length));
  const list = () =>
    value
      .split(',')
      .map((item) => item.trim())
      .filter((item) => item !== '');
  switch (key) {
    case 'tags':
      metadata.tags = list();
      return;
    case 'mobileOs':
      metadata.mobileOs = list();
      return;
    case 'priority': {
      const priority = Number.parseInt(value, 10);
      metadata.priority = Number.isNaN(priority) ? null : priority;
      return;
    }
    case 'mobileApp':
      metadata.mobileApp = value;
      return;
    default:
      if ((METADATA_KEYS as readonly string[]).includes(key)) {
        (metadata as unknown as Record<string, string>)[key] = value;
      } else {
        metadata.other.push({ key, value });
      }
  }
}

export function readManualStep(line: string): ManualStep {
  const arrow = line.indexOf(FILE_KEYS.expectedResultSeparator);
  const head = arrow < 0 ? line : line.slice(0, arrow);
  const step: ManualStep = { action: head.trim() };
  const marker = head.indexOf(PRECONDITION_MARKER);
  if (marker >= 0) {
    step.action = head.slice(0, marker).trim();
    step.precondition = head.slice(marker + PRECONDITION_MARKER.length).trim();
  }
  if (arrow >= 0) step.expected = line.slice(arrow + FILE_KEYS.expectedResultSeparator.length).trim();
  return step;
}

/** Reads the lines of a code step after its opening ">{" up to its "}<"; returns the index after it. */
export function readCodeBlock(
  lines: readonly string[],
  start: number,
  context: ReadContext,
  strip = '',
): [Step, number] {
  const code: CodeLine[] = [];
  const first = lines[start].trim().slice(2);
  if (first.trim() !== '') code.push({ text: first });
  let i = start + 1;
  for (; i < lines.length && lines[i].trim() !== '}<'; i += 1) {
    const line = strip && lines[i].startsWith(strip) ? lines[i].slice(strip.length) : lines[i];
    const embedded = line.startsWith('::') ? line.slice(2).trimStart() : '';
    if (embedded.startsWith('__') || embedded.startsWith('--') || /^::[^=]*=/.test(embedded)) {
      code.push({ step: readStepLine(line.slice(2), context) });
    } else {
      code.push({ text: line });
    }
  }
  return [{ kind: 'code', parts: [], code, notes: [] }, i + 1];
}

/** One piece of a test case file as the reader meets it: a line, or a block of lines. */
export type TestCaseItem =
  | { kind: 'metadata'; line: string }
  | { kind: 'blank' }
  | { kind: 'manual'; steps: ManualStep[] }
  | { kind: 'step'; step: Step };

/**
 * Reads the piece of a test case that starts at line `i`; returns it and the line after it. A
 * piece depends only on its own lines and those after it, so a file can be read again from any
 * piece's first line.
 */
export function readTestCaseItem(lines: readonly string[], i: number, context: ReadContext): [TestCaseItem, number] {
  const line = lines[i];
  const trimmed = line.trim();
  if (trimmed.startsWith('>{')) {
    const [step, next] = readCodeBlock(lines, i, context);
    return [{ kind: 'step', step }, next];
  }
  if (trimmed.startsWith(FILE_KEYS.detailedSteps.start)) {
    const steps: ManualStep[] = [];
    let j = i + 1;
    for (; j < lines.length && lines[j].trim() !== FILE_KEYS.detailedSteps.end; j += 1) {
      if (lines[j].trim() !== '') steps.push(readManualStep(lines[j]));
    }
    return [{ kind: 'manual', steps }, j + 1];
  }
  if (trimmed.startsWith(FILE_KEYS.metadata)) return [{ kind: 'metadata', line }, i + 1];
  if (trimmed === '') return [{ kind: 'blank' }, i + 1];
  return [{ kind: 'step', step: readStepLine(line, context) }, i + 1];
}

/** The metadata and manual steps the pieces of a file give, in file order. */
export function testCaseHeadOf(items: Iterable<TestCaseItem>): Pick<TestCaseFile, 'metadata' | 'manualSteps'> {
  const metadata = emptyMetadata();
  const manualSteps: ManualStep[] = [];
  for (const item of items) {
    if (item.kind === 'metadata') readMetadataLine(metadata, item.line);
    else if (item.kind === 'manual') manualSteps.push(...item.steps);
  }
  return { metadata, manualSteps };
}

export function readTestCase(text: string, context: ReadContext): TestCaseFile {
  const lines = splitLines(text);
  const items: TestCaseItem[] = [];
  for (let i = 0; i < lines.length;) {
    const [item, next] = readTestCaseItem(lines, i, context);
    items.push(item);
    i = next;
  }
  const steps = items.flatMap((item) => (item.kind === 'step' ? [item.step] : []));
  numberSteps(steps);
  return { ...testCaseHeadOf(items), steps };
}
