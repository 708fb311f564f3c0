import { describe, expect, it } from 'vitest';
import { Generator, seededRandom } from './generate.testdata';
import type { Step, TestCaseFile } from './model';
import { rereadTestCase } from './rereading';
import type { ReadContext } from './stepLine';
import { readTestCase, StepLineCache, writeTestCase } from './testCase';

const context: ReadContext = { testCaseType: 'web' };

const BASE = [
  '>>summary: Checkout',
  '>>tags: smoke',
  '',
  '^^detailed_steps',
  'Open the shop => The shop opens',
  '^^',
  '',
  '--Open URL-- [[https://shop.test]] ',
  '# a comment',
  '>{',
  'const a = 1;',
  '::--Click on-- {{Cart > add}}',
  '}<',
  '--Click on-- {{Cart > add}} ',
  '#--Click on-- {{Cart > remove}} ',
  'Not a step',
  '--Click on-- {{Cart > pay}} ',
  '',
].join('\n');

/** Line edits: [name, first line, lines removed, lines put in]. */
const EDITS: [string, number, number, string[]][] = [
  ['nothing', 0, 0, []],
  ['a step changed', 13, 1, ['--Click on-- {{Cart > empty}} ']],
  ['a step added at the end', 17, 0, ['--Open URL-- [[x]] ']],
  ['the last step removed', 16, 1, []],
  ['a comment turned into a step (numbers after it move)', 8, 1, ['--Open URL-- [[y]] ']],
  ['a step switched on', 14, 1, ['--Click on-- {{Cart > remove}} ']],
  ['a line in a code block', 10, 1, ['const a = 2;']],
  ['a code block left open', 12, 1, []],
  ['a code block opened before steps', 7, 0, ['>{']],
  ['a code block closed early', 11, 0, ['}<']],
  ['the manual block left open', 5, 1, []],
  ['the manual block closed early', 4, 0, ['^^']],
  ['a manual step added', 4, 0, ['Log in => Signed in']],
  ['the summary changed', 0, 1, ['>>summary: Pay']],
  ['a metadata line among the steps', 14, 0, ['>>feature: cart']],
  ['a blank line removed', 6, 1, []],
  ['everything removed', 0, 18, []],
  ['everything replaced', 0, 18, ['--Open URL-- [[z]] ', '']],
  ['two places at once', 7, 10, ['--Click on-- {{A > b}} ', '>{', '::--Open URL-- [[q]]']],
];

function edited(text: string, at: number, remove: number, put: string[]): string {
  const lines = text.split('\n');
  lines.splice(at, remove, ...put);
  return lines.join('\n');
}

describe('reading a test case again after a change', () => {
  it.each(EDITS)('%s: the same file as a full read, unchanged steps kept', (_name, at, remove, put) => {
    const before = rereadTestCase(undefined, BASE, context);
    expect(before.file).toEqual(readTestCase(BASE, context));
    const text = edited(BASE, at, remove, put);
    const after = rereadTestCase(before, text, context);
    expect(after.file).toEqual(readTestCase(text, context));
    // Steps wholly before the change keep their records.
    const kept = before.pieces.filter((piece) => piece.end < at && piece.item.kind === 'step').length;
    expect(after.file.steps.slice(0, kept)).toEqual(before.file.steps.slice(0, kept));
    after.file.steps.slice(0, kept).forEach((step, i) => expect(step).toBe(before.file.steps[i]));
  });

  it('follows a long run of random edits, each read again from the one before', () => {
    const random = seededRandom(7);
    const pool = [
      ...BASE.split('\n'),
      '>{',
      '}<',
      '^^detailed_steps',
      '^^',
      '>>priority: 2',
      '--Input value-- [[a]] --into-- {{Login > user}} ',
    ];
    const pick = () => pool[Math.floor(random() * pool.length)];
    let text = BASE;
    let reading = rereadTestCase(undefined, text, context);
    for (let round = 0; round < 400; round += 1) {
      const lines = text.split('\n');
      const at = Math.floor(random() * (lines.length + 1));
      const remove = Math.floor(random() * 3);
      const put = Array.from({ length: Math.floor(random() * 3) }, pick);
      text = edited(text, at, remove, put);
      reading = rereadTestCase(reading, text, context);
      expect(reading.file).toEqual(readTestCase(text, context));
    }
  });

  it('keeps the list of steps itself when no step changed', () => {
    const before = rereadTestCase(undefined, BASE, context);
    const after = rereadTestCase(before, edited(BASE, 0, 1, ['>>summary: Pay']), context);
    expect(after.file.metadata.summary).toBe('Pay');
    expect(after.file.steps).toBe(before.file.steps);
    expect(rereadTestCase(after, edited(BASE, 13, 1, []), context).file.steps).not.toBe(before.file.steps);
  });

  it('reads everything again when the context changes', () => {
    const before = rereadTestCase(undefined, BASE, context);
    const other: ReadContext = { testCaseType: 'web' };
    const after = rereadTestCase(before, BASE, other);
    expect(after.file).toEqual(before.file);
    expect(after.file.steps[0]).not.toBe(before.file.steps[0]);
  });
});

/** Model edits the step list makes: each gives the next file from the one before. */
const MODEL_EDITS: [string, (file: TestCaseFile, fresh: Step) => TestCaseFile][] = [
  ['a step replaced', (file, fresh) => ({ ...file, steps: file.steps.map((s, i) => (i === 3 ? fresh : s)) })],
  ['a step added', (file, fresh) => ({ ...file, steps: [...file.steps.slice(0, 5), fresh, ...file.steps.slice(5)] })],
  ['a step removed', (file) => ({ ...file, steps: file.steps.filter((_, i) => i !== 2) })],
  ['two steps swapped', (file) => ({ ...file, steps: [file.steps[1], file.steps[0], ...file.steps.slice(2)] })],
  [
    'a step switched off',
    (file) => ({ ...file, steps: file.steps.map((s, i) => (i === 4 ? { ...s, disabled: true } : s)) }),
  ],
  [
    'a step given another variable',
    (file) => ({ ...file, steps: file.steps.map((s, i) => (i === 6 ? { ...s, variable: 'other' } : s)) }),
  ],
  ['every step removed (tags follow)', (file) => ({ ...file, steps: [] })],
  ['the summary changed', (file) => ({ ...file, metadata: { ...file.metadata, summary: 'Other' } })],
  [
    'a manual step added',
    (file) => ({ ...file, manualSteps: [...file.manualSteps, { action: 'Look', expected: 'Seen' }] }),
  ],
];

describe('writing a test case again after a change', () => {
  it.each(MODEL_EDITS)('%s: the lines written before give the text of a full write', (_name, change) => {
    const generator = new Generator(11);
    const model = generator.testCase(40);
    const fresh = readTestCase(writeTestCase(generator.testCase(1)), context).steps[0];
    const cache = new StepLineCache();
    const text = writeTestCase(model, { lineCache: cache });
    expect(text).toBe(writeTestCase(model));
    // As the editor does it: read the text, change the model, write it with the cache, read again.
    let reading = rereadTestCase(undefined, text, context);
    for (let round = 0; round < 3; round += 1) {
      const next = change(reading.file, fresh);
      const written = writeTestCase(next, { lineCache: cache });
      expect(written).toBe(writeTestCase(next));
      reading = rereadTestCase(reading, written, context);
      expect(reading.file).toEqual(readTestCase(written, context));
    }
  });
});
