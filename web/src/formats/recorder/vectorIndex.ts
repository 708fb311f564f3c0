// What the vector search tool is given to index (the project's page functions and test cases,
// one document each) and what its answers mean. Documents travel as the "--new_data" word of
// the tool's command line, so they are sent in batches that keep every word well below the
// system's limit for one argument (128 KiB on Linux).
import {
  PAGE_FOLDER,
  PAGE_SUFFIXES,
  pageTestCaseType,
  qualifiedPathOf,
  readPageFile,
  readTestCase,
  writeFunctionHeader,
  writeStepLine,
  type Step,
  type TestCaseType,
} from '../steps';

/** The tool's two indexes. */
export type VectorIndexName = 'function' | 'test';

/** The tool's actions as this program uses them. */
export const VECTOR_ACTIONS = { index: 'index', search: 'search' } as const;

export interface VectorDocument {
  /** A function's qualified name ("auth > Login > signIn") or a test case's path in the project. */
  id: string;
  name: string;
  /** The file, relative to the project folder. */
  file: string;
  /** What is matched: the signature or summary, the comment and the step lines. */
  text: string;
  /** Test cases only: "web", "api" or "mobile". */
  testType?: TestCaseType;
}

/** The most text one document carries; the start of a long function or test says what it does. */
export const DOCUMENT_TEXT_LIMIT = 8_000;
/** The most characters of JSON one "--new_data" word carries. */
export const BATCH_LIMIT = 96_000;

const stepLines = (steps: readonly Step[]) => steps.map((step) => writeStepLine(step).trim()).filter(Boolean);
const clip = (text: string) => (text.length > DOCUMENT_TEXT_LIMIT ? text.slice(0, DOCUMENT_TEXT_LIMIT) : text);

/** One document per function of the project's page and component files (paths below "page"). */
export function functionDocuments(pages: readonly { file: string; text: string }[]): VectorDocument[] {
  const documents: VectorDocument[] = [];
  for (const { file, text } of pages) {
    const pagePath = qualifiedPathOf(file, PAGE_FOLDER, PAGE_SUFFIXES);
    const page = readPageFile(text, { testCaseType: pageTestCaseType(file), currentPage: pagePath });
    for (const fn of page.functions) {
      const steps = fn.osSteps ? fn.osSteps.flatMap((entry) => entry.steps) : fn.steps;
      const lines = [writeFunctionHeader(fn), fn.comment ?? '', ...stepLines(steps)].filter(Boolean);
      documents.push({ id: `${pagePath} > ${fn.name}`, name: fn.name, file, text: clip(lines.join('\n')) });
    }
  }
  return documents;
}

/** The type of a test case file by its name. */
export function testTypeOf(file: string): TestCaseType {
  const lower = file.toLowerCase();
  if (lower.endsWith('.api.tc.zelt')) return 'api';
  if (lower.endsWith('.mobile.tc.zelt')) return 'mobile';
  return 'web';
}

/** One document per test case file (paths below "test"). */
export function testDocuments(tests: readonly { file: string; text: string }[]): VectorDocument[] {
  return tests.map(({ file, text }) => {
    const testType = testTypeOf(file);
    const read = readTestCase(text, { testCaseType: testType });
    const name = file.slice(file.lastIndexOf('/') + 1).replace(/\.tc\.zelt$/i, '');
    const lines = [read.metadata.summary, read.metadata.tags.join(', '), ...stepLines(read.steps)].filter(Boolean);
    return { id: file, name, file, text: clip(lines.join('\n')), testType };
  });
}

/** The documents in batches of the same test type whose JSON stays within `limit` characters. */
export function documentBatches(documents: readonly VectorDocument[], limit = BATCH_LIMIT): VectorDocument[][] {
  const batches: VectorDocument[][] = [];
  let current: VectorDocument[] = [];
  let size = 2;
  for (const document of documents) {
    const length = JSON.stringify(document).length + 1;
    const sameType = current.length === 0 || current[0].testType === document.testType;
    if (current.length > 0 && (size + length > limit || !sameType)) {
      batches.push(current);
      current = [];
      size = 2;
    }
    current.push(document);
    size += length;
  }
  if (current.length > 0) batches.push(current);
  return batches;
}

export interface VectorHit {
  id: string;
  name: string;
  /** Relative to the project folder; empty when the tool did not say. */
  file: string;
  /** The tool's score, when it gave one. */
  score: number | null;
  text: string;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const textOf = (value: unknown) => (typeof value === 'string' ? value : '');

/**
 * The hits of a search answer's `data`: a list of documents (or `{results: [...]}`), each with
 * its fields either at the top or in `metadata`. Entries without an id or a file are left out.
 */
export function readVectorHits(data: unknown): VectorHit[] {
  const list = Array.isArray(data) ? data : isObject(data) && Array.isArray(data.results) ? data.results : [];
  const hits: VectorHit[] = [];
  for (const entry of list) {
    if (!isObject(entry)) continue;
    const fields = isObject(entry.metadata) ? { ...entry.metadata, ...entry } : entry;
    const file = textOf(fields.file) || textOf(fields.path);
    const id = textOf(fields.id) || file;
    if (!id) continue;
    const score = Number(fields.score ?? fields.similarity);
    hits.push({
      id,
      name: textOf(fields.name) || id.slice(id.lastIndexOf('>') + 1).trim(),
      file,
      score:
        fields.score === undefined && fields.similarity === undefined ? null : Number.isFinite(score) ? score : null,
      text: textOf(fields.text) || textOf(fields.content),
    });
  }
  return hits;
}
