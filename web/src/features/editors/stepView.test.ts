import { describe, expect, it } from 'vitest';
import { actionText, buildStep, defaultCatalog, readStepLine, type StepPart } from '../../formats/steps';
import {
  codeBody,
  codeStep,
  filterSyntaxes,
  moved,
  partFromInput,
  pickableSyntaxes,
  stepChips,
  toggled,
  variablesBefore,
  withPart,
} from './stepView';

const web = { testCaseType: 'web' as const };

describe('the step picker', () => {
  it.each([
    ['open url', 'Open URL'],
    ['click on', 'Click on'],
    ['CLICK if present', 'Click if present on'],
  ])('"%s" offers %s first', (query, action) => {
    const found = filterSyntaxes(pickableSyntaxes('web'), query);
    expect(actionText(found[0])).toBe(action);
  });

  it('offers a mobile test case the mobile list before the shared ones, and no web steps', () => {
    const list = pickableSyntaxes('mobile');
    expect(list[0].category).toBe('Mobile');
    expect(list.some((syntax) => syntax.category === 'Web')).toBe(false);
    expect(list.some((syntax) => syntax.category === 'API')).toBe(true);
  });

  it('finds nothing for words no step has', () => {
    expect(filterSyntaxes(pickableSyntaxes('web'), 'zzzz qqq')).toEqual([]);
  });
});

describe('chips and part edits', () => {
  it('shows an action, its element and the value it keeps as chips', () => {
    const step = readStepLine('::name = --Get text of-- {{Login > user}}', web);
    expect(step.syntaxKey).toBeDefined();
    expect(stepChips(step, defaultCatalog).map((chip) => [chip.kind, chip.text])).toEqual([
      ['text', 'Get text of'],
      ['element', 'Login > user'],
      ['variable', '→ name'],
    ]);
  });

  it.each<[string, Partial<StepPart>]>([
    ['https://example.test', { value: 'https://example.test' }],
    ['::target::', { value: 'target', isVariable: true }],
    [':: not closed', { value: ':: not closed' }],
  ])('typing %s into a part', (input, expected) => {
    const part = partFromInput({ type: 'url', value: 'old', isVariable: true }, input);
    expect(part).toEqual({ type: 'url', ...expected });
  });

  it('reads an edited step again, so its notes follow the edit', () => {
    const step = buildStep('open_url', ['']);
    const edited = withPart(step, 1, 'https://example.test', web);
    expect(edited.parts[1]).toMatchObject({ type: 'url', value: 'https://example.test' });
    expect(edited.notes).toEqual([]);
    expect(edited.syntaxKey).toBe('open_url');
  });

  it('switches a step off and on, and leaves comments alone', () => {
    const step = buildStep('open_url', ['x']);
    expect(toggled(step).disabled).toBe(true);
    expect(toggled(toggled(step)).disabled).toBeUndefined();
    const comment = readStepLine('# note', web);
    expect(toggled(comment)).toBe(comment);
  });

  it.each([
    [0, 2, ['b', 'c', 'a']],
    [2, 0, ['c', 'a', 'b']],
    [0, 3, ['a', 'b', 'c']],
  ])('moves %i to %i', (from, to, expected) => {
    expect(moved(['a', 'b', 'c'], from, to)).toEqual(expected);
  });
});

describe('locator parameters, variables and code', () => {
  it('shows an element with locator parameters as one chip naming them', () => {
    const step = readStepLine('--Click on-- {{login > row}} (( n: 2, label: Sign in ))', web);
    expect(stepChips(step).map((chip) => chip.text)).toEqual(['Click on', 'login > row (n: 2, label: Sign in)']);
  });

  it('offers the variables earlier steps store, named or by default, but not those of switched-off steps', () => {
    const steps = [
      '::title = --Get text of-- {{a > b}}',
      '--Get page URL--',
      '#::skipped = --Get text of-- {{a > b}}',
      '>{',
      '::::fromCode = --Get text of-- {{a > b}}',
      '}<',
    ];
    const read = [
      readStepLine(steps[0], web),
      readStepLine(steps[1], web),
      readStepLine(steps[2], web),
      codeStep('::::fromCode = --Get text of-- {{a > b}}', web),
      readStepLine('--Click on-- {{a > b}}', web),
    ];
    expect(variablesBefore(read, 0)).toEqual([]);
    expect(variablesBefore(read, 4)).toEqual(['title', 'pageUrl', 'fromCode']);
  });

  it('edits a code block as its lines, refusing a line that would end it', () => {
    const step = codeStep('const a = 1;\n::--Click on-- {{a > b}} \nreturn a;', web);
    expect(step.code?.map((line) => ('step' in line ? `step:${line.step.syntaxKey}` : line.text))).toEqual([
      'const a = 1;',
      'step:click_on_element',
      'return a;',
    ]);
    expect(codeBody(step)).toBe('const a = 1;\n::--Click on-- {{a > b}} \nreturn a;');
    expect(() => codeStep('a\n }<\nb', web)).toThrow('A line "}<" would end the code block');
  });
});
