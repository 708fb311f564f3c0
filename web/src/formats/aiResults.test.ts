import { describe, expect, it } from 'vitest';
import { addGeneratedApis, addGeneratedSteps, generatedApis, generatedSteps } from './aiResults';
import { emptyMetadata, readApiFile, readTestCase, writeTestCase } from './steps';

describe('AI answers in the project files', () => {
  it.each([
    [{ last_chunk: true, data: { summary: 'Buy a book', steps: ['--Open URL-- [[https://shop.test]]', ' '] } }],
    [
      {
        last_chunk: true,
        data: JSON.stringify({ summary: 'Buy a book', steps: ['--Open URL-- [[https://shop.test]]'] }),
      },
    ],
    [{ last_chunk: true, data: { title: 'Buy a book', test_steps: [{ step: '--Open URL-- [[https://shop.test]]' }] } }],
  ])('reads the steps of %j', (answer) => {
    expect(generatedSteps(answer)).toEqual({ summary: 'Buy a book', steps: ['--Open URL-- [[https://shop.test]]'] });
  });

  it('adds the steps after the test case own and keeps its summary', () => {
    const metadata = { ...emptyMetadata(), summary: 'Checkout' };
    const before = writeTestCase({ metadata, manualSteps: [], steps: [] });
    const after = addGeneratedSteps(
      before,
      { summary: 'ignored', steps: ['--Open URL-- [[https://shop.test]]', 'not a step at all'] },
      'web',
    );
    const file = readTestCase(after, { testCaseType: 'web' });
    expect(file.metadata.summary).toBe('Checkout');
    expect(file.steps.map((step) => step.syntaxKey ?? step.kind)).toEqual(['open_url', 'invalid']);
    expect(after).toContain('not a step at all');
  });

  it('adds generated APIs under free names', () => {
    const apis = generatedApis({
      data: { apis: [{ name: 'list books', method: 'get', baseUrl: 'https://shop.test', path: '/books' }, 'junk'] },
    });
    expect(apis).toHaveLength(1);
    expect(apis[0].name).toBe('list_books');
    expect(apis[0].definition.method).toBe('GET');
    const text = addGeneratedApis(addGeneratedApis('', apis), apis);
    expect(readApiFile(text).apis.map((api) => api.name)).toEqual(['list_books', 'list_books_2']);
  });
});
