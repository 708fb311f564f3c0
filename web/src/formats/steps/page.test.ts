import { describe, expect, it } from 'vitest';
import { readApiFile, writeApiFile } from './api';
import type { PageElement, PageFile } from './model';
import {
  emptyElement,
  readElementLine,
  readPageFile,
  rereadPageFile,
  SYNTAX_ERROR_PREFIX,
  writeElementLine,
  writePageFile,
} from './page';
import { readStepLine } from './stepLine';

const web = { testCaseType: 'web' as const };

describe('element lines', () => {
  const full: PageElement = {
    ...emptyElement('submit'),
    locatorType: 'CSS',
    locator: 'button[data-x="a;b"]',
    elementType: 'Button',
    backupLocators: [
      { locatorType: 'XPATH', locator: '//button[1]' },
      { locatorType: 'text', locator: 'Sign in' },
    ],
    recorderLabels: ['Sign in'],
    pageLabels: ['primary', 'footer'],
  };

  it.each<[string, PageElement, string]>([
    [
      'locator with ";"',
      full,
      '==submit;CSS;button[data-x="a\\;b"];Button;[XPATH://button[1]^^text:Sign in];[Sign in];[primary^^footer];;==',
    ],
    [
      'no backups, element of one system',
      { ...emptyElement('menu'), os: 'android', locatorType: 'id', locator: 'menu' },
      '==android::menu;id;menu;;[];[];[];;==',
    ],
    [
      'with error',
      { ...emptyElement('x'), locatorType: 'CSS', locator: '#x', error: '**Locator not unique**' },
      '==x;CSS;#x;;[];[];[];;;**Locator not unique**==',
    ],
    [
      'keys in every field',
      {
        ...emptyElement('a::b;c'),
        locatorType: 'CSS',
        locator: 'x\\;y\\',
        backupLocators: [{ locatorType: 'CSS', locator: 'p^^q]' }],
        pageLabels: ['l^'],
      },
      '',
    ],
  ])('%s', (_name, element, line) => {
    const written = writeElementLine(element);
    if (line) expect(written).toBe(line);
    expect(readElementLine(written)).toEqual(element);
  });

  it('reads an element line without its closing "==" as a syntax error and keeps the line in it', () => {
    const element = readElementLine('==user;CSS;#user');
    expect(element.error).toBe(`${SYNTAX_ERROR_PREFIX}==user;CSS;#user`);
    const rewritten = writeElementLine(element);
    expect(rewritten).toBe(`==;;;;[];[];[];;;${SYNTAX_ERROR_PREFIX}==user;CSS;#user==`);
    expect(readElementLine(rewritten)).toEqual(element);
  });
});

describe('page files', () => {
  const text = [
    '>>summary: Login page',
    '>>recorderName: rec',
    '',
    '==user;CSS;#user;Input;[];[];[];;==',
    '==android::pass;id;pw;Input;[];[];[];true;==',
    '==ios::pass;accessibilityId;pw;Input;[];[];[];;==',
    '',
    '',
    '#Signs in',
    '^^doLogin(name:text, secret:text) -> boolean',
    '\t--Input value-- ::name:: --into-- {{user}} ',
    '#--Click on-- {{user}}',
    '\t::ok = --Is visible-- {{user}} ',
    '\t--return-- ::ok:: ',
    '',
    '^^',
    '',
    '^^Web::helper()',
    '\t__doLogin__ (([[a]], [[b]])) ',
    '',
    '^^',
    '',
    '^^run_js_script::script()',
    '>>text block<<',
    'const a = 1;',
    '  \\^^not the end',
    '',
    '^^',
    '',
    '^^math.custom_formula_with_format::fmt()',
    '{',
    '    "formula": "a+b",',
    '    "maximumFractionDigits": 2',
    '}',
    '',
    '^^',
    '',
  ].join('\n');

  it('reads metadata, elements with their second element, and functions of every kind', () => {
    const page = readPageFile(text, { ...web, currentPage: 'auth > Login' });
    expect(page.summary).toBe('Login page');
    expect(page.recorderName).toBe('rec');
    expect(page.elements.map((e) => [e.os, e.name, e.second?.os])).toEqual([
      [undefined, 'user', undefined],
      ['android', 'pass', 'ios'],
    ]);
    const [login, helper, script, fmt] = page.functions;
    expect(login).toMatchObject({
      name: 'doLogin',
      comment: 'Signs in',
      returnType: 'boolean',
      params: [
        { name: 'name', type: 'text' },
        { name: 'secret', type: 'text' },
      ],
    });
    expect(login.steps.map((s) => [s.syntaxKey, s.number, s.disabled ?? false, s.notes])).toEqual([
      ['input_value', 1, false, []],
      ['click_on_element', 2, true, []],
      ['is_element_visible', 3, false, []],
      ['return', 4, false, []],
    ]);
    expect(helper).toMatchObject({ name: 'helper', type: 'Web' });
    expect(helper.steps[0].parts[0].args).toEqual([
      { type: 'text', value: 'a' },
      { type: 'text', value: 'b' },
    ]);
    expect(script.data).toEqual({ kind: 'text', text: 'const a = 1;\n  ^^not the end' });
    expect(fmt.data).toEqual({ kind: 'json', value: { formula: 'a+b', maximumFractionDigits: 2 } });
  });

  it('writes the page back as it was read', () => {
    const written = writePageFile(readPageFile(text, web));
    expect(written).toBe(text);
  });

  it('reads the return step only inside a function that returns a value', () => {
    expect(readStepLine('--return-- [[x]]', { ...web, returnType: 'none' }).notes).toEqual(['Invalid syntax!!']);
    expect(readStepLine('--return-- [[x]]', { ...web, returnType: 'number' }).parts[1]).toEqual({
      type: 'number',
      value: 'x',
    });
  });

  it('writes a function returning "none" without the arrow, per-system bodies and empty functions left out', () => {
    const page: PageFile = {
      summary: 'Menu',
      mobileOs: ['android', 'ios'],
      elements: [],
      functions: [
        {
          name: 'open',
          params: [],
          returnType: 'none',
          steps: [],
          osSteps: [
            { os: 'android', steps: [readStepLine('--Press back button--', { testCaseType: 'mobile' })] },
            { os: 'ios', steps: [readStepLine('--Shake device--', { testCaseType: 'mobile' })] },
          ],
        },
        { name: '', params: [], steps: [] },
      ],
    };
    const written = writePageFile(page);
    expect(written).toBe(
      '>>summary: Menu\n>>mobileOs: android,ios\n\n\n\n^^open()\n<<os:android>>\n\t--Press back button-- \n<<>>\n\n<<os:ios>>\n\t--Shake device-- \n<<>>\n\n^^\n',
    );
    const read = readPageFile(written, { testCaseType: 'mobile' });
    expect(read.functions[0].osSteps!.map((b) => [b.os, b.steps[0].syntaxKey])).toEqual([
      ['android', 'mobile.press_back_button'],
      ['ios', 'mobile.shake_device'],
    ]);
  });

  it('keeps a step line it cannot read, indentation included', () => {
    const page = '>>summary: \n\n\n\n^^f()\n\t--Fly to-- [[moon]]\n  ~odd line\n\n^^\n';
    const read = readPageFile(page, web);
    expect(read.functions[0].steps.map((s) => s.notes[0])).toEqual([
      'Invalid syntax!!',
      'Invalid Step!! Line should begin with -- OR __ OR :: OR #',
    ]);
    expect(writePageFile(read)).toBe(page);
    expect(() => writePageFile(read, undefined, { validate: true })).toThrow('Invalid syntax!!');
  });
});

describe('reading a page again after a change', () => {
  const PAGE =
    '>>summary: Shop\n\n==user;CSS;#user;Input;[];[];[];;==\n\n\n' +
    '^^signIn(name:text)\n\t--Input value-- ::name:: --into-- {{user}} \n\t__signOut__ \n^^\n\n' +
    '#Leaves the shop\n^^signOut()\n\t--Click on-- {{user}} \n^^\n\n' +
    '^^stamp() -> text\n\t--Get page title-- \n^^\n';

  it.each<[string, (text: string) => string, string[]]>([
    ['a step typed into', (t) => t.replace('--Click on-- {{user}}', '--Click on-- {{nobody}}'), ['signIn', 'stamp']],
    ['a comment changed', (t) => t.replace('#Leaves', '#Quits'), ['signIn', 'stamp']],
    [
      'an element added',
      (t) => t.replace('==\n\n\n', '==\n==nobody;CSS;#n;;[];[];[];;==\n\n\n'),
      ['signIn', 'signOut', 'stamp'],
    ],
    ['a function renamed (calls by bare name read again)', (t) => t.replace('^^signOut()', '^^logOut()'), []],
    [
      'a function added at the top',
      (t) => t.replace('\n\n\n^^signIn', '\n\n\n^^first()\n\t--Go back-- \n^^\n\n^^signIn'),
      [],
    ],
    ['nothing', (t) => t, ['signIn', 'signOut', 'stamp']],
  ])('%s: the same page as a full read, unchanged functions kept', (_, edit, kept) => {
    const context = { testCaseType: 'web' as const };
    const before = rereadPageFile(undefined, PAGE, context);
    const text = edit(PAGE);
    const after = rereadPageFile(before, text, context);
    expect(after.page).toEqual(readPageFile(text, context));
    const same = after.page.functions.filter((fn) => before.page.functions.includes(fn)).map((fn) => fn.name);
    expect(same).toEqual(kept);
  });

  it('reads every function again under another context, and gives each of two equal blocks its own record', () => {
    const twice = `${PAGE}\n^^stamp() -> text\n\t--Get page title-- \n^^\n`;
    const first = rereadPageFile(undefined, twice, { testCaseType: 'web' });
    const [, , a, b] = first.page.functions;
    expect(a).toEqual(b);
    expect(a).not.toBe(b);
    const again = rereadPageFile(first, twice, { testCaseType: 'web' });
    expect(again.page.functions.some((fn) => first.page.functions.includes(fn))).toBe(false);
  });
});

describe('API files', () => {
  it('writes the definition keys in their order with four spaces, and reads them back', () => {
    const file = {
      summary: 'Users',
      apis: [
        {
          name: 'getUser',
          comment: 'One user',
          params: [{ name: 'id', type: 'number' }],
          definition: {
            valid_body: true,
            path: '/users/${id}',
            method: 'GET',
            baseUrl: 'https://api.test',
            request: { headers: {} },
            responses: [],
            argumnets: [{ name: 'id' }],
            api_docs: '',
            extra: 1,
          },
        },
      ],
    };
    const text = writeApiFile(file);
    expect(text).toBe(
      '>>summary: Users\n\n\n#One user\n^^getUser(id:number)\n{\n    "method": "GET",\n    "baseUrl": "https://api.test",\n    "path": "/users/${id}",\n    "request": {\n        "headers": {}\n    },\n    "responses": [],\n    "argumnets": [\n        {\n            "name": "id"\n        }\n    ],\n    "api_docs": "",\n    "valid_body": true,\n    "extra": 1\n}\n^^\n',
    );
    expect(writeApiFile(readApiFile(text))).toBe(text);
  });

  it('keeps a definition that is not JSON as written', () => {
    const text = '\n^^broken()\n{ "method": \n^^\n';
    const file = readApiFile(text);
    expect(file.apis[0].unreadBody).toBe('{ "method": ');
    expect(writeApiFile(file)).toBe(text);
  });
});
