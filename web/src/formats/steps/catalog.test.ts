import { describe, expect, it } from 'vitest';
import {
  actionText,
  buildSyntaxPatterns,
  CatalogError,
  defaultCatalog,
  loadCatalog,
  SYNTAX_CATEGORIES,
} from './catalog';
import { REQUIRED_SYNTAX_KEYS } from './requiredKeys.testdata';

const catalog = defaultCatalog;

describe('catalog key list', () => {
  it('holds every required key exactly once, in its category, and nothing else', () => {
    const keys = catalog.syntaxes.map((syntax) => syntax.key);
    expect(keys.length).toBe(276);
    expect(new Set(keys).size).toBe(keys.length);
    for (const category of SYNTAX_CATEGORIES) {
      const inCatalog = catalog.category(category).map((syntax) => syntax.key);
      expect([...inCatalog].sort(), category).toEqual([...REQUIRED_SYNTAX_KEYS[category]].sort());
    }
    expect(Object.fromEntries(SYNTAX_CATEGORIES.map((c) => [c, catalog.category(c).length]))).toEqual({
      Validations: 13,
      Web: 132,
      Database: 3,
      API: 11,
      Common: 7,
      Mobile: 60,
      Library: 50,
    });
  });

  it('has the return step and the eleven advanced function types', () => {
    expect(catalog.returnStep.key).toBe('return');
    expect(catalog.returnStep.parts.map((part) => part.type)).toEqual(['action', 'text']);
    expect(actionText(catalog.returnStep)).toBe('return');
    expect(catalog.advancedFunctionTypes.map((type) => type.key).sort()).toEqual(
      [
        'advanced_visual_comparison',
        'run_js_script',
        'select_date_in_date_picker',
        'networkLog.query_netwrok_logs',
        'consoleLog.query_console_logs',
        'csv.advanced_csv_read',
        'csv.advanced_csv_write',
        'excel.advanced_excel_read',
        'math.advanced_number_format',
        'math.custom_formula',
        'math.custom_formula_with_format',
      ].sort(),
    );
    const webOnly = catalog.advancedFunctionTypes.filter((type) => type.webTestCasesOnly).map((type) => type.key);
    expect(webOnly.sort()).toEqual(['consoleLog.query_console_logs', 'networkLog.query_netwrok_logs']);
  });
});

describe('catalog rows', () => {
  const shape = (key: string) => {
    const syntax = catalog.syntax(key)!;
    return {
      parts: syntax.parts.map((part) => (part.type === 'action' ? `--${part.value}--` : part.type)),
      returns: syntax.returnData ? `${syntax.returnData.type} -> ${syntax.returnData.name}` : undefined,
    };
  };
  it.each([
    ['open_url', ['--Open URL--', 'url'], undefined],
    ['get_page_url', ['--Get page URL--'], 'url -> pageUrl'],
    ['wait_time', ['--Wait for--', 'number', '--milliseconds--'], undefined],
    ['verify_text', ['--Verify text--', 'text', 'comparator', 'text'], undefined],
    ['call_api', ['--Call API--', 'api'], 'http_message -> apiResponse'],
    ['invoke_query', ['--Invoke query--', 'db_query_function'], 'response_from_db -> databaseResponse'],
    ['softAssert.create_soft_assert', ['--Create soft assert--'], 'soft_assert -> softAssert'],
  ])('%s', (key, parts, returns) => {
    expect(shape(key)).toEqual({ parts, returns });
  });

  it('starts every syntax with a distinct action text within what one test case can read', () => {
    for (const own of ['Web', 'Mobile'] as const) {
      const readable = catalog.syntaxes.filter(
        (s) => s.category === own || (s.category !== 'Web' && s.category !== 'Mobile'),
      );
      const texts = readable.map(actionText);
      const repeated = texts.filter((text, i) => texts.indexOf(text) !== i);
      expect(repeated, own).toEqual([]);
    }
  });

  it('orders the candidates of an action by list, return only inside a returning function', () => {
    expect(catalog.candidates('Click on', 'web').map((s) => s.key)).toEqual(['click_on_element']);
    expect(catalog.candidates('Click on', 'mobile').map((s) => s.key)).toEqual(['mobile.click_on_element']);
    expect(catalog.candidates('Call API', 'api').map((s) => s.key)).toEqual(['call_api']);
    expect(catalog.candidates('return', 'web')).toEqual([]);
    expect(catalog.candidates('return', 'web', true).map((s) => s.key)).toEqual(['return']);
    expect(catalog.candidates('No such action', 'web')).toEqual([]);
  });
});

describe('catalog data file', () => {
  it.each([
    [null, 'needs "syntaxes"'],
    [
      { syntaxes: [{ key: 'x', category: 'Web', parts: [] }], returnStep: {}, advancedFunctionTypes: [] },
      'must start with an action',
    ],
    [
      { syntaxes: [{ key: 'x', category: 'Nope', parts: [] }], returnStep: {}, advancedFunctionTypes: [] },
      'unknown category',
    ],
  ])('refuses a malformed catalog (%#)', (data, message) => {
    expect(() => loadCatalog(data)).toThrow(CatalogError);
    expect(() => loadCatalog(data)).toThrow(message);
  });
});

describe('line patterns for the page scan', () => {
  const patterns = buildSyntaxPatterns('web');
  const kindOf = (line: string) =>
    Object.entries(patterns)
      .filter(([, pattern]) => new RegExp(pattern).test(line))
      .map(([key]) => key);
  it.each([
    ['--Open URL-- [[https://example.test/a]]', ['open_url']],
    ['--Open URL-- ::base::', ['open_url']],
    ['::here = --Get page URL--', ['get_page_url']],
    ['--Get page URL--', ['get_page_url']],
    ['--Input value-- [[admin]] --into-- {{Login > user}}', ['input_value']],
    ['--Input value-- [[a]] --into-- {{Login > user}} (( id: 3 ))', ['input_value']],
    ['__auth > Login > doLogin__ (([[admin]]))', ['function']],
    ['# a note', ['comments']],
    ['--Call API-- {{users > get}}', []],
  ])('%s', (line, kinds) => {
    expect(kindOf(line)).toEqual(kinds);
  });
  it('uses the mobile list for mobile test cases', () => {
    const mobile = buildSyntaxPatterns('mobile');
    expect(Object.keys(mobile)).toContain('mobile.tap_on_element');
    expect(Object.keys(mobile)).not.toContain('open_url');
    expect(Object.keys(mobile).length).toBe(62);
  });
});
