// Reading and writing one step line: "::x = --Get page URL-- ", "__Login > doLogin__ (([[a]])) ",
// "#--Click on-- {{Login > submit}} ", "# a comment".

import { actionText, defaultCatalog, type Catalog, type StepSyntax, type TestCaseType } from './catalog';
import { escapeKeys, escapeSeparator, splitEscaped, unescapeKeys } from './escape';
import type { FunctionParam, LocatorParam, Step, StepPart } from './model';
import { COMPARATORS, FUNCTION_TYPE_SEPARATOR, PART_KEYS, PART_TYPES_WITH_ARGUMENTS, type PartType } from './tokens';

export const NOTE_INVALID_START = 'Invalid Step!! Line should begin with -- OR __ OR :: OR #';
export const NOTE_INVALID_SYNTAX = 'Invalid syntax!!';
export const NOTE_MISSING_PARAMETERS = 'Missing parameters!!';
export const NOTE_INVALID_PARAMETERS = 'Step has invalid parameters that will be removed on save: ';
export const elementNotFoundNote = (name: string): string => `Element "${name}" not found!`;
export const apiNotFoundNote = (name: string): string => `API fn "${name}" not found!`;
export const functionNotFoundNote = (name: string): string => `Function "${name}" not found!`;

/** A save that cannot be done without losing or corrupting something; the message says why. */
export class SaveRefusedError extends Error {}

/** The file formats are line based: a value holding a line break would break its line apart. */
export function singleLine(text: string, what: string): string {
  if (/[\r\n]/.test(text)) throw new SaveRefusedError(`${what} cannot hold a line break: ${JSON.stringify(text)}`);
  return text;
}

/** Notes that keep a file from being saved with validation. */
export const BLOCKING_NOTES: readonly string[] = [NOTE_INVALID_START, NOTE_INVALID_SYNTAX];

/** What a call needs to know of the function it calls. */
export interface FunctionSignature {
  name: string;
  type?: string;
  params: FunctionParam[];
  returnType?: string;
}

/** What the reader may ask about the project: which functions, elements and APIs exist. */
export interface StepResolver {
  /** A call's function: `name` qualified ("auth > Login > doLogin") or, with a type, typed. */
  findFunction(
    name: string,
    functionType: string | undefined,
    testCaseType: TestCaseType,
  ): FunctionSignature | undefined;
  /** An element by qualified name ("auth > Login > user"), or by bare name on `currentPage`. */
  hasElement(name: string, currentPage: string | undefined): boolean;
  hasApi(name: string): boolean;
}

export interface ReadContext {
  testCaseType: TestCaseType;
  catalog?: Catalog;
  resolver?: StepResolver;
  /** The page path ("auth > Login") of the page file being read. */
  currentPage?: string;
  /** The functions of the file being read: a bare call name refers to them. */
  localFunctions?: readonly FunctionSignature[];
  /** The return type of the function whose body is read ("none" or absent: none). */
  returnType?: string;
}

// ---- Writing ----

function writeArgs(args: StepPart[] | undefined): string {
  return args && args.length > 0 ? ` ((${args.map(writePart).join(', ')}))` : '';
}

function writeLocatorParams(params: LocatorParam[] | undefined): string {
  if (!params || params.length === 0) return '';
  const pairs = params.map((p) => `${p.name}: ${escapeKeys(escapeSeparator(p.value, ','), ['))'])}`);
  return ` (( ${pairs.join(', ')} ))`;
}

export function writePart(part: StepPart): string {
  if (part.isVariable) return `::${part.value}::`;
  switch (part.type) {
    case 'comparator':
      return part.value;
    case 'error':
      return '';
    case 'comment':
      return `#${part.value}`;
    case 'custom_function': {
      const name = part.functionType ? `${part.functionType}${FUNCTION_TYPE_SEPARATOR}${part.value}` : part.value;
      return `__${name}__${writeArgs(part.args)}`;
    }
    default: {
      const keys = PART_KEYS[part.type];
      const value = part.type === 'boolean' && part.value === '' ? 'false' : part.value;
      const written = `${keys.start}${escapeKeys(value, [keys.end], keys.end)}${keys.end}`;
      if (part.type === 'element') return written + writeLocatorParams(part.locatorParams);
      if (PART_TYPES_WITH_ARGUMENTS.includes(part.type)) return written + writeArgs(part.args);
      return written;
    }
  }
}

/** The variable a step's value goes into, as written: the step's own or the syntax's default. */
export function assignedVariable(step: Step, catalog: Catalog = defaultCatalog): string | undefined {
  if (step.variable) return step.variable;
  if (step.kind !== 'action' || !step.syntaxKey) return undefined;
  return catalog.syntax(step.syntaxKey)?.returnData?.name;
}

/** One step as its line (code steps span several lines joined by line feeds). */
export function writeStepLine(step: Step, catalog: Catalog = defaultCatalog): string {
  if (step.source !== undefined) return step.source;
  if (step.kind === 'code') return writeCodeStep(step, catalog);
  const variable = assignedVariable(step, catalog);
  const line =
    (variable ? `::${variable} = ` : '') +
    step.parts
      .filter((part) => part.type !== 'error')
      .map((part) => `${writePart(part)} `)
      .join('');
  singleLine(line, 'A step');
  return step.disabled ? `#${line.trim()}` : line;
}

function writeCodeStep(step: Step, catalog: Catalog): string {
  const lines = (step.code ?? []).map((line) =>
    'step' in line ? `::${writeStepLine(line.step, catalog)}` : line.text,
  );
  return ['>{', ...lines, '}<'].join('\n');
}

// ---- Reading ----

interface Cursor {
  text: string;
  pos: number;
}

function skipBlanks(cursor: Cursor): void {
  while (cursor.pos < cursor.text.length && /\s/.test(cursor.text[cursor.pos])) cursor.pos += 1;
}

function rest(cursor: Cursor): string {
  return cursor.text.slice(cursor.pos);
}

/** Reads "start content end" at the cursor; null when it is not there. */
function readDelimited(cursor: Cursor, start: string, end: string): string | null {
  if (!cursor.text.startsWith(start, cursor.pos)) return null;
  const from = cursor.pos + start.length;
  const close = cursor.text.indexOf(end, from);
  if (close < 0) return null;
  cursor.pos = close + end.length;
  return unescapeKeys(cursor.text.slice(from, close), [end], end);
}

function readVariable(cursor: Cursor): string | null {
  if (!cursor.text.startsWith('::', cursor.pos)) return null;
  const close = cursor.text.indexOf('::', cursor.pos + 2);
  if (close < 0) return null;
  const name = cursor.text.slice(cursor.pos + 2, close);
  cursor.pos = close + 2;
  return name;
}

/** The part type a value written with these keys has, when nothing else tells. */
const TYPE_BY_START: [string, PartType][] = [
  ['[[', 'text'],
  ['{[', 'array'],
  ['{{', 'element'],
  ['{$', 'db_query_function'],
  ['{:', 'response_from_db'],
];

/** Reads " ((a, b))" after a call, an API or a query; null (cursor unchanged) when absent or malformed. */
function readArgs(cursor: Cursor, paramTypes: readonly string[] = []): StepPart[] | null {
  const save = cursor.pos;
  skipBlanks(cursor);
  if (!cursor.text.startsWith('((', cursor.pos)) {
    cursor.pos = save;
    return null;
  }
  cursor.pos += 2;
  const args: StepPart[] = [];
  for (;;) {
    skipBlanks(cursor);
    if (cursor.text.startsWith('))', cursor.pos)) {
      cursor.pos += 2;
      return args;
    }
    if (args.length > 0) {
      if (cursor.text[cursor.pos] !== ',') break;
      cursor.pos += 1;
      skipBlanks(cursor);
    }
    const arg = readArgument(cursor, paramTypes[args.length]);
    if (!arg) break;
    args.push(arg);
  }
  cursor.pos = save;
  return null;
}

function readArgument(cursor: Cursor, declaredType: string | undefined): StepPart | null {
  const variable = readVariable(cursor);
  const declared = declaredType as PartType | undefined;
  if (variable !== null)
    return { type: declared && PART_KEYS[declared] ? declared : 'variable', value: variable, isVariable: true };
  for (const [start, fallback] of TYPE_BY_START) {
    if (!cursor.text.startsWith(start, cursor.pos)) continue;
    const type = declared && PART_KEYS[declared]?.start === start ? declared : fallback;
    const value = readDelimited(cursor, start, PART_KEYS[type].end);
    if (value === null) return null;
    const part: StepPart = { type, value };
    if (type === 'element') attachLocatorParams(cursor, part);
    return part;
  }
  return null;
}

/** Reads " (( name: value, ... ))" after an element. */
function attachLocatorParams(cursor: Cursor, part: StepPart): void {
  const save = cursor.pos;
  skipBlanks(cursor);
  if (!cursor.text.startsWith('((', cursor.pos)) {
    cursor.pos = save;
    return;
  }
  const close = cursor.text.indexOf('))', cursor.pos + 2);
  if (close < 0) {
    cursor.pos = save;
    return;
  }
  const inner = cursor.text.slice(cursor.pos + 2, close).trim();
  const params: LocatorParam[] = [];
  for (const pair of splitEscaped(inner, ',')) {
    const colon = pair.indexOf(':');
    if (colon < 0) {
      if (pair.trim() === '') continue;
      cursor.pos = save;
      return;
    }
    params.push({ name: pair.slice(0, colon).trim(), value: unescapeKeys(pair.slice(colon + 1).trim(), ['))']) });
  }
  part.locatorParams = params;
  cursor.pos = close + 2;
}

interface PartsRead {
  parts: StepPart[];
  /** Expected parts read, the action included. */
  count: number;
  complete: boolean;
  errorNote?: string;
  leftover: string;
}

function readSyntaxParts(cursor: Cursor, syntax: StepSyntax, returnType: string | undefined): PartsRead {
  const parts: StepPart[] = [{ type: 'action', value: actionText(syntax) }];
  const expected = syntax.parts.slice(1);
  let errorNote: string | undefined;
  for (const slot of expected) {
    skipBlanks(cursor);
    if (cursor.pos >= cursor.text.length) break;
    if (cursor.text.startsWith('**', cursor.pos)) {
      const close = cursor.text.indexOf('**', cursor.pos + 2);
      errorNote = cursor.text.slice(cursor.pos + 2, close < 0 ? undefined : close);
      cursor.pos = close < 0 ? cursor.text.length : close + 2;
      break;
    }
    const type = syntax.key === 'return' && returnType ? slotTypeForReturn(returnType) : slot.type;
    const part = readSlot(cursor, type, slot.value);
    if (!part) break;
    parts.push(part);
  }
  return {
    parts,
    count: parts.length,
    complete: parts.length === syntax.parts.length,
    errorNote,
    leftover: rest(cursor).trim(),
  };
}

/** The part type of a return step's value in a function of this return type. */
function slotTypeForReturn(returnType: string): PartType {
  return PART_KEYS[returnType as PartType] ? (returnType as PartType) : 'text';
}

function readSlot(cursor: Cursor, type: PartType, fixedText: string | undefined): StepPart | null {
  if (type === 'action') {
    const written = `--${fixedText ?? ''}--`;
    if (!cursor.text.startsWith(written, cursor.pos)) return null;
    cursor.pos += written.length;
    return { type, value: fixedText ?? '' };
  }
  const variable = readVariable(cursor);
  if (variable !== null) {
    const part: StepPart = { type, value: variable, isVariable: true };
    if (PART_TYPES_WITH_ARGUMENTS.includes(type)) {
      const args = readArgs(cursor);
      if (args) part.args = args;
    }
    return part;
  }
  if (type === 'comparator') {
    const word = /^\S+/.exec(rest(cursor))?.[0] ?? '';
    if (!COMPARATORS.includes(word)) return null;
    cursor.pos += word.length;
    return { type, value: word };
  }
  const keys = PART_KEYS[type];
  const value = readDelimited(cursor, keys.start, keys.end);
  if (value === null) return null;
  const part: StepPart = { type, value };
  if (type === 'element') attachLocatorParams(cursor, part);
  if (PART_TYPES_WITH_ARGUMENTS.includes(type)) {
    const args = readArgs(cursor);
    if (args) part.args = args;
  }
  return part;
}

// A switched-off step that keeps its value: "#::x = --Get page URL--". Other text before the
// "=" ("# total = -- see the ticket") is a comment, not a step that could never be read.
const DISABLED_ASSIGNMENT = /^::[^=]*=\s*(?:--|__)/;

/** Reads one step line of a test case or function body. */
export function readStepLine(line: string, context: ReadContext): Step {
  const trimmed = line.trim();
  if (trimmed.startsWith('#')) {
    const body = trimmed.slice(1);
    if (body.startsWith('--') || body.startsWith('__') || DISABLED_ASSIGNMENT.test(body)) {
      const step = readEnabledLine(body, line, context);
      step.disabled = true;
      return step;
    }
    return { kind: 'comment', parts: [{ type: 'comment', value: body }], notes: [] };
  }
  return readEnabledLine(trimmed, line, context);
}

function readEnabledLine(text: string, source: string, context: ReadContext): Step {
  let variable: string | undefined;
  let body = text;
  if (text.startsWith('::') && text.includes('=')) {
    const eq = text.indexOf('=');
    variable = text.slice(2, eq).trim();
    body = text.slice(eq + 1).trim();
  }
  if (body.startsWith('--')) return readActionStep(body, variable, source, context);
  if (body.startsWith('__')) return readCallStep(body, variable, source, context);
  return { kind: 'invalid', parts: [], notes: [NOTE_INVALID_START], source };
}

function readActionStep(body: string, variable: string | undefined, source: string, context: ReadContext): Step {
  const catalog = context.catalog ?? defaultCatalog;
  const close = body.indexOf('--', 2);
  const action = close < 0 ? '' : body.slice(2, close);
  const returning = context.returnType !== undefined && context.returnType !== 'none';
  const candidates = close < 0 ? [] : catalog.candidates(action, context.testCaseType, returning);
  if (candidates.length === 0) {
    return {
      kind: 'action',
      parts: [{ type: 'action', value: action }],
      variable,
      notes: [NOTE_INVALID_SYNTAX],
      source,
    };
  }
  let best: { syntax: StepSyntax; read: PartsRead } | undefined;
  for (const syntax of candidates) {
    const read = readSyntaxParts({ text: body, pos: close + 2 }, syntax, context.returnType);
    if (!best || read.count > best.read.count) best = { syntax, read };
  }
  const { syntax, read } = best!;
  const step: Step = {
    kind: 'action',
    syntaxKey: syntax.key,
    parts: read.parts,
    variable: variable || syntax.returnData?.name,
    notes: [],
  };
  if (read.errorNote !== undefined) step.notes.push(read.errorNote);
  if (!read.complete) step.notes.push(NOTE_MISSING_PARAMETERS);
  if (read.leftover) step.notes.push(NOTE_INVALID_PARAMETERS + read.leftover);
  step.notes.push(...referenceNotes(read.parts, context));
  return step;
}

function referenceNotes(parts: StepPart[], context: ReadContext): string[] {
  const resolver = context.resolver;
  if (!resolver) return [];
  const notes: string[] = [];
  for (const part of parts) {
    if (part.isVariable) continue;
    if (part.type === 'element' && !resolver.hasElement(part.value, context.currentPage)) {
      notes.push(elementNotFoundNote(part.value));
    }
    if (part.type === 'api' && !resolver.hasApi(part.value)) notes.push(apiNotFoundNote(part.value));
  }
  return notes;
}

function readCallStep(body: string, variable: string | undefined, source: string, context: ReadContext): Step {
  const close = body.indexOf('__', 2);
  if (close < 0) return { kind: 'customFunction', parts: [], variable, notes: [NOTE_INVALID_SYNTAX], source };
  const written = body.slice(2, close);
  const separator = written.indexOf(FUNCTION_TYPE_SEPARATOR);
  const functionType = separator >= 0 ? written.slice(0, separator) : undefined;
  const name = separator >= 0 ? written.slice(separator + FUNCTION_TYPE_SEPARATOR.length) : written;
  const target = findCalledFunction(name, functionType, context);
  const cursor: Cursor = { text: body, pos: close + 2 };
  const part: StepPart = { type: 'custom_function', value: name };
  if (functionType !== undefined) part.functionType = functionType;
  const args = readArgs(
    cursor,
    target?.params.map((p) => p.type),
  );
  if (args) part.args = args;
  const step: Step = { kind: 'customFunction', parts: [part], notes: [] };
  if (variable) step.variable = variable;
  const leftover = rest(cursor).trim();
  if (leftover) step.notes.push(NOTE_INVALID_PARAMETERS + leftover);
  if (context.resolver && !target) step.notes.push(functionNotFoundNote(written));
  if (args) step.notes.push(...referenceNotes(args, context));
  return step;
}

function findCalledFunction(
  name: string,
  functionType: string | undefined,
  context: ReadContext,
): FunctionSignature | undefined {
  if (functionType === undefined && !name.includes('>')) {
    const local = context.localFunctions?.find((fn) => fn.name === name);
    if (local) return local;
  }
  return context.resolver?.findFunction(name, functionType, context.testCaseType);
}

/** The steps' numbers: 1, 2, 3... in order; comments get none. */
export function numberSteps(steps: Step[]): void {
  let next = 1;
  for (const step of steps) {
    if (step.kind === 'comment') delete step.number;
    else step.number = next++;
  }
}
