import { describe, expect, it } from 'vitest';
import { rereadTestCase, type ReadContext } from '../../formats/steps';
import { stepDiagnostics, testCaseDiagnostics } from './stepLanguage';

const context: ReadContext = { testCaseType: 'web' };

const TEXT = [
  '>>summary: Checkout',
  '',
  '^^detailed_steps',
  'Open the shop => The shop opens',
  '^^',
  '',
  '--Open URL-- [[https://shop.test]] ',
  'Not a step',
  '# a comment',
  '>{',
  'const a = 1;',
  '::--Click on-- ',
  '}<',
  '--Click on-- ',
  '#--Click on-- {{Cart > remove}} ',
  '--No such action-- ',
  '',
].join('\n');

describe('the notes of a test case as diagnostics', () => {
  it.each([
    ['a file with notes, a code block and manual steps', TEXT],
    ['line feeds with carriage returns', TEXT.replace(/\n/g, '\r\n')],
    ['no notes', '>>summary: x\n\n--Open URL-- [[a]] \n'],
    ['a last line without its line feed', '--Click on-- '],
  ])('%s: from the reading, the same as from every line', (_name, text) => {
    expect(testCaseDiagnostics(rereadTestCase(undefined, text, context))).toEqual(stepDiagnostics(text, context));
  });

  it('follows the text as it is read again after a change', () => {
    const before = rereadTestCase(undefined, TEXT, context);
    expect(stepDiagnostics(TEXT, context).map((d) => d.severity)).toEqual(['error', 'warning', 'error']);
    const text = TEXT.replace('Not a step', 'Not a step\n--Open URL-- \nstill not');
    expect(testCaseDiagnostics(rereadTestCase(before, text, context))).toEqual(stepDiagnostics(text, context));
  });
});
