import { describe, expect, it } from 'vitest';
import { buildCall, buildStep, StepBuildError, variableRef } from './build';
import type { Step, TestCaseFile } from './model';
import {
  NOTE_INVALID_PARAMETERS,
  NOTE_INVALID_START,
  NOTE_INVALID_SYNTAX,
  NOTE_MISSING_PARAMETERS,
  readStepLine,
  SaveRefusedError,
  writeStepLine,
  type StepResolver,
} from './stepLine';
import { emptyMetadata, readTestCase, writeTestCase } from './testCase';

const web = { testCaseType: 'web' as const };
const HEADER = [
  '>>testDataType: NONE',
  '>>summary: Sign in',
  '>>tags: ',
  '>>feature: ',
  '>>ticketUrl: ',
  '>>testCaseId: ',
  '>>importSource: ',
  '>>priority: ',
  '>>aiRequestId: ',
].join('\n');

function testCase(steps: Step[], manualSteps: TestCaseFile['manualSteps'] = []): TestCaseFile {
  return { metadata: { ...emptyMetadata(), summary: 'Sign in' }, manualSteps, steps };
}

describe('test case layout', () => {
  it('writes open URL and a comment after two empty lines, and numbers only the step', () => {
    const file = testCase([
      {
        kind: 'action',
        syntaxKey: 'open_url',
        parts: [
          { type: 'action', value: 'Open URL' },
          { type: 'url', value: 'https://shop.test' },
        ],
        notes: [],
      },
      { kind: 'comment', parts: [{ type: 'comment', value: ' then sign in' }], notes: [] },
    ]);
    const text = writeTestCase(file);
    expect(text).toBe(`${HEADER}\n\n\n--Open URL-- [[https://shop.test]] \n# then sign in \n\n`);
    const read = readTestCase(text, web);
    expect(read.steps.map((s) => [s.kind, s.number])).toEqual([
      ['action', 1],
      ['comment', undefined],
    ]);
    expect(writeTestCase(read)).toBe(text);
  });

  it('writes metadata in order, tags in line with the steps, mobile keys for mobile test cases', () => {
    const file = testCase([readStepLine('--Verify accessibility of page--', web)]);
    file.metadata = {
      ...file.metadata,
      tags: ['smoke', 'visual'],
      priority: 2,
      mobileOs: ['android', 'ios'],
      mobileApp: 'shop.apk',
    };
    const lines = writeTestCase(file, { testCaseType: 'mobile' }).split('\n');
    expect(lines.slice(0, 11)).toEqual([
      '>>testDataType: NONE',
      '>>summary: Sign in',
      '>>tags: smoke, a11y',
      '>>feature: ',
      '>>ticketUrl: ',
      '>>testCaseId: ',
      '>>importSource: ',
      '>>priority: 2',
      '>>aiRequestId: ',
      '>>mobileApp: shop.apk',
      '>>mobileOs: android, ios',
    ]);
    const read = readTestCase(lines.join('\n'), { testCaseType: 'mobile' });
    expect(read.metadata).toMatchObject({
      tags: ['smoke', 'a11y'],
      priority: 2,
      mobileOs: ['android', 'ios'],
      mobileApp: 'shop.apk',
    });
  });

  it('keeps a manual step precondition through a save and a read, and reads the two-line form as two steps', () => {
    const manual = [
      { action: 'Open the shop', precondition: 'a signed-in user', expected: 'the cart is empty' },
      { action: 'Pay' },
    ];
    const text = writeTestCase(testCase([], manual));
    expect(text).toContain(
      '\n\n^^detailed_steps\nOpen the shop [precondition] a signed-in user --> the cart is empty\nPay\n^^\n\n',
    );
    expect(readTestCase(text, web).manualSteps).toEqual(manual);
    const twoLines = `${HEADER}\n\n\n^^detailed_steps\nOpen the shop \na signed-in user --> the cart is empty\n^^\n\n`;
    expect(readTestCase(twoLines, web).manualSteps).toEqual([
      { action: 'Open the shop' },
      { action: 'a signed-in user', expected: 'the cart is empty' },
    ]);
  });
});

describe('step lines', () => {
  const resolver: StepResolver = {
    findFunction: (name) =>
      name === 'auth > Login > doLogin' ? { name: 'doLogin', params: [{ name: 'user', type: 'text' }] } : undefined,
    hasElement: (name) => name === 'auth > Login > user',
    hasApi: (name) => name === 'users > get',
  };
  const context = { testCaseType: 'web' as const, resolver };

  it.each([
    [
      '::x = --Get page URL--',
      { kind: 'action', syntaxKey: 'get_page_url', variable: 'x', notes: [] },
      '::x = --Get page URL-- ',
    ],
    [
      '--Get page URL--',
      { syntaxKey: 'get_page_url', variable: 'pageUrl', notes: [] },
      '::pageUrl = --Get page URL-- ',
    ],
    [
      '#--Click on-- {{auth > Login > user}}',
      { syntaxKey: 'click_on_element', disabled: true, notes: [] },
      '#--Click on-- {{auth > Login > user}}',
    ],
    [
      '#::x = --Get page URL--',
      { syntaxKey: 'get_page_url', disabled: true, variable: 'x' },
      '#::x = --Get page URL--',
    ],
    ['# total = -- see the ticket', { kind: 'comment', notes: [] }, '# total = -- see the ticket '],
    [
      '# --- section ---',
      { kind: 'comment', parts: [{ type: 'comment', value: ' --- section ---' }] },
      '# --- section --- ',
    ],
    [
      '--Wait for-- [[500]] --milliseconds--',
      { syntaxKey: 'wait_time', notes: [] },
      '--Wait for-- [[500]] --milliseconds-- ',
    ],
    ['--Wait for-- [[500]]', { syntaxKey: 'wait_time', notes: [NOTE_MISSING_PARAMETERS] }, '--Wait for-- [[500]] '],
    [
      '--Verify text-- ::a:: contains [[b]]',
      { syntaxKey: 'verify_text', notes: [] },
      '--Verify text-- ::a:: contains [[b]] ',
    ],
    [
      '--Verify text-- [[a]] resembles [[b]]',
      { notes: [NOTE_MISSING_PARAMETERS, `${NOTE_INVALID_PARAMETERS}resembles [[b]]`] },
      '--Verify text-- [[a]] ',
    ],
    [
      '--Open URL-- [[https://a.test]] [[extra]]',
      { notes: [`${NOTE_INVALID_PARAMETERS}[[extra]]`] },
      '--Open URL-- [[https://a.test]] ',
    ],
    [
      '--Open URL-- **Element missing** [[x]]',
      { notes: ['Element missing', NOTE_MISSING_PARAMETERS, `${NOTE_INVALID_PARAMETERS}[[x]]`] },
      '--Open URL-- ',
    ],
    [
      '--Click on-- {{auth > Login > nope}}',
      { notes: ['Element "auth > Login > nope" not found!'] },
      '--Click on-- {{auth > Login > nope}} ',
    ],
    [
      '--Call API-- {{users > gone}} (([[1]]))',
      { notes: ['API fn "users > gone" not found!'] },
      '::apiResponse = --Call API-- {{users > gone}} (([[1]])) ',
    ],
    [
      '__auth > Login > doLogin__ (([[admin]], ::pw::))',
      { kind: 'customFunction', notes: [] },
      '__auth > Login > doLogin__ (([[admin]], ::pw::)) ',
    ],
    [
      '--Input value-- [[a]] --into-- {{auth > Login > user}} (( id: 3, tab: x\\,y ))',
      { notes: [] },
      '--Input value-- [[a]] --into-- {{auth > Login > user}} (( id: 3, tab: x\\,y )) ',
    ],
  ])('%s', (line, expected, written) => {
    const step = readStepLine(line, context);
    expect(step).toMatchObject(expected);
    expect(writeStepLine(step)).toBe(written);
  });

  it('reads a call with its arguments typed by the called function', () => {
    const step = readStepLine('::who = __auth > Login > doLogin__ (([[admin]]))', context);
    expect(step.variable).toBe('who');
    expect(step.parts[0]).toEqual({
      type: 'custom_function',
      value: 'auth > Login > doLogin',
      args: [{ type: 'text', value: 'admin' }],
    });
    expect(readStepLine('__Web::auth > Login > doLogin__', context).parts[0].functionType).toBe('Web');
    expect(readStepLine('__nowhere > x__', context).notes).toEqual(['Function "nowhere > x" not found!']);
  });

  it('reads the element locator parameters', () => {
    const step = readStepLine('--Click on-- {{auth > Login > user}} (( row: 2, name: a: b ))', context);
    expect(step.parts[1].locatorParams).toEqual([
      { name: 'row', value: '2' },
      { name: 'name', value: 'a: b' },
    ]);
  });
});

describe('lines the reader cannot read', () => {
  const lines = [
    '-',
    '- Click the button',
    'Click the button',
    '::x',
    '--Fly to-- [[moon]]',
    '#--Fly to-- [[moon]]',
    '--Open URL',
  ];
  const notes = [
    NOTE_INVALID_START,
    NOTE_INVALID_START,
    NOTE_INVALID_START,
    NOTE_INVALID_START,
    NOTE_INVALID_SYNTAX,
    NOTE_INVALID_SYNTAX,
    NOTE_INVALID_SYNTAX,
  ];

  it('notes each, keeps it verbatim, and refuses a save with validation with the note', () => {
    const text = `${HEADER}\n\n\n${lines.map((l) => `  ${l}`).join('\n')}\n\n`;
    const read = readTestCase(text, web);
    expect(read.steps.map((s) => s.notes)).toEqual(notes.map((n) => [n]));
    expect(read.steps.map((s) => s.number)).toEqual([1, 2, 3, 4, 5, 6, 7]);
    expect(writeTestCase(read)).toBe(text);
    expect(() => writeTestCase(read, { validate: true })).toThrow(new SaveRefusedError(NOTE_INVALID_START));
    expect(() => writeTestCase({ ...read, steps: read.steps.slice(4) }, { validate: true })).toThrow(
      NOTE_INVALID_SYNTAX,
    );
  });

  it('refuses to save a value with a line break instead of breaking the file apart', () => {
    const step = buildStep('type_text', ['two\nlines']);
    expect(() => writeTestCase(testCase([step]))).toThrow(
      new SaveRefusedError('A step cannot hold a line break: "--Type text-- [[two\\nlines]] "'),
    );
    expect(() => writeTestCase({ ...testCase([]), manualSteps: [{ action: 'a\r\nb' }] })).toThrow(SaveRefusedError);
  });

  it('saves with validation when only dropped notes remain', () => {
    const read = readTestCase(`${HEADER}\n\n\n--Open URL-- [[a]] [[b]]\n\n`, web);
    expect(writeTestCase(read, { validate: true })).toContain('\n--Open URL-- [[a]] \n');
  });
});

describe('code steps', () => {
  it('keeps code lines as written and reads embedded calls as steps', () => {
    const text = `${HEADER}\n\n\n>{\nconst total = 1;\n  if (total > 0) {\n::__auth > Login > doLogin__ (([[x]])) \n  }\n}<\n--Open URL-- [[a]] \n\n`;
    const read = readTestCase(text, web);
    expect(read.steps.map((s) => [s.kind, s.number])).toEqual([
      ['code', 1],
      ['action', 2],
    ]);
    const code = read.steps[0].code!;
    expect(code[1]).toEqual({ text: '  if (total > 0) {' });
    expect('step' in code[2] && code[2].step.kind).toBe('customFunction');
    expect(writeTestCase(read)).toBe(text);
  });
});

describe('values holding the keys of the step language', () => {
  it.each([
    'a]]b',
    'ends with ]',
    ']]',
    'x}}y',
    'p::q',
    '::starts',
    'f((x))',
    'back\\slash',
    'trailing\\',
    ']\\]',
    'C:\\dir\\',
  ])('%s round-trips in a text, an element and a locator parameter', (value) => {
    const step: Step = {
      kind: 'action',
      syntaxKey: 'input_value',
      parts: [
        { type: 'action', value: 'Input value' },
        { type: 'text', value },
        { type: 'action', value: 'into' },
        { type: 'element', value: `Login > ${value}`, locatorParams: [{ name: 'p', value: `${value}, ))` }] },
      ],
      notes: [],
    };
    const line = writeStepLine(step);
    const read = readStepLine(line, web);
    expect(read.parts).toEqual(step.parts);
    expect(read.notes).toEqual([]);
  });

  it('writes values without keys unchanged', () => {
    const line = '--Verify text-- [[C:\\temp\\a.txt]] regex_match [[^\\d+(\\.\\d+)?$]] ';
    expect(writeStepLine(readStepLine(line, web))).toBe(line);
  });
});

describe('steps built from data', () => {
  it('fills the syntax parts in order and is written like a read step', () => {
    const step = buildStep('input_value', [
      'admin',
      { value: 'auth > Login > user', locatorParams: [{ name: 'row', value: '2' }] },
    ]);
    expect(writeStepLine(step)).toBe('--Input value-- [[admin]] --into-- {{auth > Login > user}} (( row: 2 )) ');
    expect(writeStepLine(buildStep('get_page_url', []))).toBe('::pageUrl = --Get page URL-- ');
    expect(writeStepLine(buildStep('open_url', [variableRef('base')], { disabled: true }))).toBe(
      '#--Open URL-- ::base::',
    );
    expect(writeStepLine(buildCall('auth > Login > doLogin', ['a', variableRef('pw')], { functionType: 'Web' }))).toBe(
      '__Web::auth > Login > doLogin__ (([[a]], ::pw::)) ',
    );
    expect(() => buildStep('open_url', [])).toThrow('Step "open_url" takes 1 value(s), got 0');
    expect(() => buildStep('fly', [])).toThrow(StepBuildError);
    expect(
      writeStepLine(buildStep('call_api', [{ value: 'users > get', args: [{ type: 'number', value: '7' }, 'x'] }])),
    ).toBe('::apiResponse = --Call API-- {{users > get}} (([[7]], [[x]])) ');
    expect(() => buildCall('f', [{ type: 'nope', value: 'x' }])).toThrow('Unknown part type "nope"');
  });
});
