// Random but valid models of test case, page and API files, from a seed, for round-trip checks
// and benchmarks. Values are drawn from characters that include the step language's own keys.

import { defaultCatalog, type StepSyntax, type TestCaseType } from './catalog';
import type { ApiFile, CodeLine, PageElement, PageFile, PageFunction, Step, StepPart, TestCaseFile } from './model';
import { emptyMetadata } from './testCase';

export function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const TRICKY = [
  'a',
  'b',
  'Z',
  '0',
  ' ',
  ']',
  ']]',
  '}',
  '}}',
  ':',
  '::',
  '(',
  '((',
  ')',
  '))',
  '\\',
  ',',
  ';',
  '^',
  '^^',
  '-',
  '=',
  '$',
  '{',
  '[',
  '#',
  '*',
  'é',
];
const WORDS = ['login', 'cart', 'Pay now', 'user', 'total', 'menu', 'x'];

export class Generator {
  private readonly random: () => number;
  constructor(seed: number) {
    this.random = seededRandom(seed);
  }
  int(max: number): number {
    return Math.floor(this.random() * max);
  }
  pick<T>(items: readonly T[]): T {
    return items[this.int(items.length)];
  }
  chance(p: number): boolean {
    return this.random() < p;
  }
  /** Text of any characters but line feeds, keys of the language included. */
  tricky(max = 6): string {
    let text = '';
    for (let i = 1 + this.int(max); i > 0; i -= 1) text += this.pick(TRICKY);
    return text;
  }
  /** Text without blanks at either end. */
  trimmedTricky(): string {
    return `v${this.tricky()}v`;
  }
  word(): string {
    return this.pick(WORDS);
  }
  identifier(): string {
    return `${this.pick(['a', 'user', 'total', 'row'])}${this.int(100)}`;
  }

  part(slot: StepSyntax['parts'][number]): StepPart {
    if (slot.type === 'action') return { type: 'action', value: slot.value ?? '' };
    if (slot.type === 'comparator') return { type: 'comparator', value: this.pick(slot.options ?? ['equals']) };
    if (this.chance(0.2)) return { type: slot.type, value: this.identifier(), isVariable: true };
    const part: StepPart = {
      type: slot.type,
      value: slot.type === 'boolean' ? this.pick(['true', 'false']) : this.tricky(),
    };
    if (slot.type === 'element' && this.chance(0.3)) {
      part.locatorParams = [{ name: this.identifier(), value: this.trimmedTricky() }];
    }
    if ((slot.type === 'api' || slot.type === 'db_query_function') && this.chance(0.5)) {
      part.args = [
        { type: 'text', value: this.tricky() },
        { type: 'variable', value: this.identifier(), isVariable: true },
      ];
    }
    return part;
  }

  step(syntaxes: readonly StepSyntax[], returnType?: string): Step {
    const roll = this.random();
    if (roll < 0.08)
      return { kind: 'comment', parts: [{ type: 'comment', value: ` ${this.word()} ${this.word()}` }], notes: [] };
    if (roll < 0.12) return { kind: 'invalid', parts: [], notes: [], source: `~ ${this.word()} ${this.tricky()}` };
    if (roll < 0.2) {
      const part: StepPart = { type: 'custom_function', value: `auth > Login > ${this.identifier()}` };
      if (this.chance(0.3)) part.functionType = 'Web';
      if (this.chance(0.6)) part.args = [{ type: 'text', value: this.tricky() }];
      const step: Step = { kind: 'customFunction', parts: [part], notes: [] };
      if (this.chance(0.3)) step.variable = this.identifier();
      return step;
    }
    if (roll < 0.23 && returnType) {
      const syntax = defaultCatalog.returnStep;
      const type = returnType as StepPart['type'];
      return {
        kind: 'action',
        syntaxKey: 'return',
        parts: [this.part(syntax.parts[0]), this.part({ type })],
        notes: [],
      };
    }
    const syntax = this.pick(syntaxes);
    const step: Step = {
      kind: 'action',
      syntaxKey: syntax.key,
      parts: syntax.parts.map((slot) => this.part(slot)),
      notes: [],
    };
    if (syntax.returnData) step.variable = this.chance(0.5) ? syntax.returnData.name : this.identifier();
    if (this.chance(0.1)) step.disabled = true;
    return step;
  }

  codeStep(syntaxes: readonly StepSyntax[]): Step {
    const code: CodeLine[] = [];
    for (let i = 1 + this.int(4); i > 0; i -= 1) {
      code.push(
        this.chance(0.3)
          ? { step: this.step(syntaxes.filter((s) => !s.returnData)) }
          : { text: `  let ${this.identifier()} = "${this.word()}";` },
      );
    }
    // Embedded lines are calls and actions only.
    const embedded = code.filter((line) => !('step' in line) || ['customFunction', 'action'].includes(line.step.kind));
    return {
      kind: 'code',
      parts: [],
      code: embedded.map((line) => ('step' in line ? { step: { ...line.step, disabled: undefined } } : line)),
      notes: [],
    };
  }

  steps(count: number, testCaseType: TestCaseType, returnType?: string): Step[] {
    const syntaxes = defaultCatalog.syntaxes.filter(
      (s) => s.category !== (testCaseType === 'mobile' ? 'Web' : 'Mobile'),
    );
    const steps: Step[] = [];
    for (let i = 0; i < count; i += 1)
      steps.push(this.chance(0.03) ? this.codeStep(syntaxes) : this.step(syntaxes, returnType));
    return steps.map(stripUndefined);
  }

  testCase(steps: number, testCaseType: TestCaseType = 'web'): TestCaseFile {
    const metadata = {
      ...emptyMetadata(),
      summary: `${this.word()} ${this.tricky()}`.trim(),
      tags: [this.word()],
      priority: this.chance(0.5) ? this.int(5) : null,
    };
    const manualSteps = Array.from({ length: this.int(3) }, () => {
      const step: TestCaseFile['manualSteps'][number] = { action: `${this.word()} ${this.int(9)}` };
      if (this.chance(0.5)) step.precondition = this.word();
      if (this.chance(0.5)) step.expected = this.word();
      return step;
    });
    return { metadata, manualSteps, steps: this.steps(steps, testCaseType) };
  }

  element(os?: string): PageElement {
    const element: PageElement = {
      name: this.tricky(),
      locatorType: this.pick(['CSS', 'XPATH', 'text', 'id']),
      locator: this.tricky(10),
      elementType: this.pick(['', 'Button', 'Input', 'Check Box']),
      backupLocators: Array.from({ length: this.int(3) }, () => ({
        locatorType: this.pick(['CSS', 'XPATH']),
        locator: this.tricky(),
      })),
      recorderLabels: Array.from({ length: this.int(3) }, () => this.tricky()),
      pageLabels: Array.from({ length: this.int(2) }, () => this.tricky()),
      hasSecondElement: false,
    };
    if (os) element.os = os;
    if (this.chance(0.1)) element.error = `**${this.tricky()}`;
    return element;
  }

  pageFunction(testCaseType: TestCaseType): PageFunction {
    const fn: PageFunction = { name: this.identifier(), params: [], steps: [] };
    for (let i = this.int(3); i > 0; i -= 1)
      fn.params.push({ name: this.identifier(), type: this.pick(['text', 'number']) });
    if (this.chance(0.3)) fn.comment = ` ${this.word()}`;
    const kind = this.random();
    if (kind < 0.1) {
      fn.type = 'run_js_script';
      fn.data = { kind: 'text', text: `const a = "${this.word()}";\n^^ not an end\n\n  return a;` };
    } else if (kind < 0.2) {
      fn.type = 'math.custom_formula_with_format';
      fn.data = { kind: 'json', value: { formula: this.tricky(), digits: this.int(4), nested: [1, { a: null }] } };
    } else if (kind < 0.3 && testCaseType === 'mobile') {
      fn.osSteps = ['android', 'ios'].map((os) => ({ os, steps: this.steps(1 + this.int(3), testCaseType) }));
    } else {
      if (this.chance(0.3)) fn.returnType = this.pick(['text', 'number', 'boolean']);
      fn.steps = this.steps(1 + this.int(8), testCaseType, fn.returnType);
    }
    return fn;
  }

  page(testCaseType: TestCaseType = 'web', elements = 1 + this.int(6), functions = this.int(4)): PageFile {
    const page: PageFile = { summary: this.word(), elements: [], functions: [] };
    if (this.chance(0.3)) page.recorderName = this.word();
    if (testCaseType === 'mobile') page.mobileOs = ['android', 'ios'];
    for (let i = 0; i < elements; i += 1) {
      const element = this.element(testCaseType === 'mobile' && this.chance(0.5) ? 'android' : undefined);
      if (testCaseType === 'mobile' && element.error === undefined && this.chance(0.3)) {
        element.hasSecondElement = true;
        element.second = this.element('ios');
        delete element.second.error;
      }
      page.elements.push(element);
    }
    for (let i = 0; i < functions; i += 1) page.functions.push(this.pageFunction(testCaseType));
    return page;
  }

  apiFile(): ApiFile {
    return {
      summary: this.word(),
      apis: Array.from({ length: 1 + this.int(3) }, () => ({
        name: this.identifier(),
        params: [{ name: this.identifier(), type: 'text' }],
        definition: {
          method: this.pick(['GET', 'POST']),
          baseUrl: 'https://api.test',
          path: `/${this.tricky()}`,
          request: { body: this.tricky() },
          responses: [{ status: 200 }],
          argumnets: [],
          api_docs: this.tricky(),
          valid_body: this.chance(0.5),
        },
      })),
    };
  }
}

function stripUndefined<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}
