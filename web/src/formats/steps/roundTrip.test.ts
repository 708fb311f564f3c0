import { describe, expect, it } from 'vitest';
import { readApiFile, writeApiFile } from './api';
import { Generator } from './generate.testdata';
import type { Step } from './model';
import { readPageFile, writePageFile } from './page';
import { readTestCase, writeTestCase } from './testCase';

const SEEDS = Array.from({ length: 40 }, (_, i) => i + 1);

/** The steps as written: without what the reader adds (numbers, notes). */
function asWritten(steps: Step[]): unknown {
  return JSON.parse(
    JSON.stringify(steps, (key, value) =>
      key === 'number' || (key === 'notes' && Array.isArray(value)) ? undefined : value,
    ),
  );
}

describe('round trip over generated files', () => {
  it.each(SEEDS)('test case %i: write, read, write is byte-identical and reading keeps every step', (seed) => {
    const type = seed % 3 === 0 ? 'mobile' : 'web';
    const model = new Generator(seed).testCase(60, type);
    const text = writeTestCase(model, { testCaseType: type });
    const read = readTestCase(text, { testCaseType: type });
    expect(asWritten(read.steps)).toEqual(asWritten(model.steps));
    expect(read.steps.flatMap((s) => s.notes.filter((n) => !n.startsWith('Invalid')))).toEqual([]);
    expect(read.manualSteps).toEqual(model.manualSteps);
    expect(writeTestCase(read, { testCaseType: type })).toBe(text);
    expect(readTestCase(writeTestCase(read, { testCaseType: type }), { testCaseType: type })).toEqual(read);
  });

  it.each(SEEDS)(
    'page %i: write, read, write is byte-identical and reading keeps every element and function',
    (seed) => {
      const type = seed % 2 === 0 ? 'mobile' : 'web';
      const model = new Generator(seed).page(type);
      const text = writePageFile(model);
      const read = readPageFile(text, { testCaseType: type });
      expect(read.elements).toEqual(model.elements);
      expect(
        read.functions.map((fn) => ({
          ...fn,
          steps: asWritten(fn.steps),
          osSteps: fn.osSteps?.map((b) => ({ ...b, steps: asWritten(b.steps) })),
        })),
      ).toEqual(
        model.functions.map((fn) => ({
          ...fn,
          steps: asWritten(fn.steps),
          osSteps: fn.osSteps?.map((b) => ({ ...b, steps: asWritten(b.steps) })),
        })),
      );
      expect(writePageFile(read)).toBe(text);
      expect(readPageFile(writePageFile(read), { testCaseType: type })).toEqual(read);
    },
  );

  it.each(SEEDS.slice(0, 10))('API file %i', (seed) => {
    const model = new Generator(seed).apiFile();
    const text = writeApiFile(model);
    expect(readApiFile(text)).toEqual(model);
    expect(writeApiFile(readApiFile(text))).toBe(text);
  });
});
