// Page and component files (web and mobile): metadata, element lines, function blocks. The back
// end's page scan reads the same function blocks, so their layout is kept exactly.

import { defaultCatalog, type Catalog, type TestCaseType } from './catalog';
import { escapeKeys, escapeSeparator, splitEscaped, splitKeyValue, splitLines, unescapeKeys } from './escape';
import type { BackupLocator, PageElement, PageFile, PageFunction, Step } from './model';
import {
  numberSteps,
  readStepLine,
  SaveRefusedError,
  singleLine,
  writeStepLine,
  type FunctionSignature,
  type ReadContext,
} from './stepLine';
import { blockingNote, readCodeBlock } from './testCase';
import { FILE_KEYS, FUNCTION_TYPE_SEPARATOR } from './tokens';

export const SYNTAX_ERROR_PREFIX = '**Syntax error!! Error Line will be replaced on save! ';

const LIST_JOIN = '^^';

export function emptyElement(name = ''): PageElement {
  return {
    name,
    locatorType: '',
    locator: '',
    elementType: '',
    backupLocators: [],
    recorderLabels: [],
    pageLabels: [],
    hasSecondElement: false,
  };
}

/** The names between "${" and "}" in a locator: the element's parameters. */
export function locatorParamNames(locator: string): string[] {
  return [...locator.matchAll(/\$\{([^}]*)\}/g)].map((m) => m[1]);
}

// ---- Elements ----

function writeList(items: string[]): string {
  return `[${items.map((item) => escapeKeys(item, [LIST_JOIN], LIST_JOIN)).join(LIST_JOIN)}]`;
}

function readList(field: string): string[] {
  const open = field.indexOf('[');
  const close = field.lastIndexOf(']');
  if (open < 0 || close <= open) return [];
  const inner = field.slice(open + 1, close);
  if (inner === '') return [];
  return inner.split(LIST_JOIN).map((item) => unescapeKeys(item, [LIST_JOIN], LIST_JOIN));
}

export function writeElementLine(element: PageElement): string {
  const field = (text: string) => escapeSeparator(text, ';');
  const os = element.os && element.os !== 'all' ? `${element.os}${FUNCTION_TYPE_SEPARATOR}` : '';
  const backups = element.backupLocators.map((b) => `${b.locatorType}:${b.locator}`);
  const fields = [
    os + escapeKeys(element.name, ['::']),
    element.locatorType,
    element.locator,
    element.elementType,
    writeList(backups),
    writeList(element.recorderLabels),
    writeList(element.pageLabels),
    element.hasSecondElement ? 'true' : '',
  ].map(field);
  const error = element.error !== undefined ? `;${element.error}` : '';
  return singleLine(`==${fields.join(';')};${error}==`, 'An element');
}

/** Splits at unescaped ";" keeping each field's text as written. */
function rawFields(text: string): string[] {
  const fields: string[] = [];
  let start = 0;
  for (let i = 0; i < text.length; i += 1) {
    if (text[i] === '\\') {
      let run = 0;
      while (text[i + run] === '\\') run += 1;
      i += run - 1 + (run % 2 === 1 && text[i + run] === ';' ? 1 : 0);
      continue;
    }
    if (text[i] === ';') {
      fields.push(text.slice(start, i));
      start = i + 1;
    }
  }
  fields.push(text.slice(start));
  return fields;
}

export function readElementLine(line: string): PageElement {
  const trimmed = line.trim();
  if (trimmed.length < 4 || !trimmed.endsWith('==')) {
    return { ...emptyElement(), error: SYNTAX_ERROR_PREFIX + line };
  }
  const raw = rawFields(trimmed.slice(2, -2));
  const decoded = (index: number) => (raw[index] === undefined ? '' : splitEscaped(raw[index], ';')[0]);
  const element = emptyElement();
  const head = decoded(0);
  const separator = head.indexOf(FUNCTION_TYPE_SEPARATOR);
  if (separator >= 0) {
    element.os = head.slice(0, separator);
    element.name = unescapeKeys(head.slice(separator + FUNCTION_TYPE_SEPARATOR.length), ['::']);
  } else {
    element.name = unescapeKeys(head, ['::']);
  }
  element.locatorType = decoded(1);
  element.locator = decoded(2);
  element.elementType = decoded(3);
  for (let index = 4; index < raw.length; index += 1) {
    if (raw[index].startsWith('**')) {
      element.error = raw.slice(index).join(';');
      break;
    }
    const field = decoded(index);
    if (index === 4) element.backupLocators = readList(field).map(readBackup);
    else if (index === 5) element.recorderLabels = readList(field);
    else if (index === 6) element.pageLabels = readList(field);
    else if (index === 7) element.hasSecondElement = field !== '' && field !== 'false';
  }
  return element;
}

function readBackup(pair: string): BackupLocator {
  const colon = pair.indexOf(':');
  return colon < 0
    ? { locatorType: pair, locator: '' }
    : { locatorType: pair.slice(0, colon), locator: pair.slice(colon + 1) };
}

// ---- Functions ----

export function writeFunctionHeader(fn: Pick<PageFunction, 'name' | 'type' | 'params' | 'returnType'>): string {
  const type = fn.type ? `${fn.type}${FUNCTION_TYPE_SEPARATOR}` : '';
  const params = fn.params.map((p) => `${p.name}:${p.type}`).join(', ');
  const returns = fn.returnType && fn.returnType !== 'none' ? ` -> ${fn.returnType}` : '';
  return singleLine(`${FILE_KEYS.functionBlock}${type}${fn.name}(${params})${returns}`, 'A function header');
}

export type FunctionHeader = FunctionSignature;

export function readFunctionHeader(line: string): FunctionHeader {
  const text = line.trim().slice(FILE_KEYS.functionBlock.length);
  const arrow = text.indexOf('->');
  const signature = arrow < 0 ? text : text.slice(0, arrow);
  const header: FunctionHeader = { name: '', params: [] };
  if (arrow >= 0) header.returnType = text.slice(arrow + 2).trim();
  const paren = signature.indexOf('(');
  const written = (paren < 0 ? signature : signature.slice(0, paren)).trim();
  const separator = written.indexOf(FUNCTION_TYPE_SEPARATOR);
  if (separator >= 0) {
    header.type = written.slice(0, separator);
    header.name = written.slice(separator + FUNCTION_TYPE_SEPARATOR.length);
  } else {
    header.name = written;
  }
  if (paren >= 0) {
    const list = signature.slice(paren + 1).replace(/\)\s*$/, '');
    header.params = list
      .split(',')
      .filter((item) => item.trim() !== '')
      .map((item) => {
        const colon = item.indexOf(':');
        return colon < 0
          ? { name: item.trim(), type: '' }
          : { name: item.slice(0, colon).trim(), type: item.slice(colon + 1).trim() };
      });
  }
  return header;
}

const TEXT_BLOCK_LINE_ESCAPE = /^(\s*)(\\*)(?=\^\^)/;
const TEXT_BLOCK_LINE_UNESCAPE = /^(\s*)\\(\\*)(?=\^\^)/;

function writeStepsBody(steps: Step[], catalog: Catalog): string {
  return steps
    .map((step) => {
      const line = writeStepLine(step, catalog);
      if (step.source !== undefined || step.disabled) return `${line}\n`;
      return `${line
        .split('\n')
        .map((l) => `\t${l}`)
        .join('\n')}\n`;
    })
    .join('');
}

function writeBody(fn: PageFunction, catalog: Catalog): string {
  if (fn.data) {
    if (fn.data.kind === 'text') {
      const text = fn.data.text
        .split('\n')
        .map((l) => l.replace(TEXT_BLOCK_LINE_ESCAPE, '$1$2\\'))
        .join('\n');
      return `${FILE_KEYS.textBlock}\n${text}\n`;
    }
    return `${JSON.stringify(fn.data.value, null, 4)}\n`;
  }
  if (fn.osSteps) {
    return fn.osSteps
      .map(
        (block) =>
          `${FILE_KEYS.osBlock.start}${block.os}${FILE_KEYS.osBlock.end}\n${writeStepsBody(block.steps, catalog)}${FILE_KEYS.osBlock.close}\n`,
      )
      .join('\n');
  }
  return writeStepsBody(fn.steps, catalog);
}

function hasContent(fn: PageFunction): boolean {
  return Boolean(fn.name || fn.comment || fn.params.length || fn.steps.length || fn.osSteps?.length || fn.data);
}

export function writeFunctionBlock(fn: PageFunction, catalog: Catalog = defaultCatalog): string {
  const comment = fn.comment !== undefined ? `#${singleLine(fn.comment, 'A function comment')}\n` : '';
  return `${comment}${writeFunctionHeader(fn)}\n${writeBody(fn, catalog)}\n${FILE_KEYS.functionBlock}\n`;
}

/** Every step of the page's functions, per-system bodies and code included. */
export function pageSteps(page: PageFile): Step[] {
  return page.functions.flatMap((fn) => [...fn.steps, ...(fn.osSteps ?? []).flatMap((block) => block.steps)]);
}

export function writePageFile(
  page: PageFile,
  catalog: Catalog = defaultCatalog,
  options: { validate?: boolean } = {},
): string {
  if (options.validate) {
    const note = blockingNote(pageSteps(page));
    if (note) throw new SaveRefusedError(note);
  }
  let text = `${FILE_KEYS.metadata}summary: ${singleLine(page.summary, 'The summary')}\n`;
  if (page.recorderName)
    text += `${FILE_KEYS.metadata}recorderName: ${singleLine(page.recorderName, 'The recorder name')}\n`;
  if (page.mobileOs && page.mobileOs.length > 0) text += `${FILE_KEYS.metadata}mobileOs: ${page.mobileOs.join(',')}\n`;
  text += '\n';
  for (const element of page.elements) {
    text += `${writeElementLine(element)}\n`;
    if (element.second) text += `${writeElementLine(element.second)}\n`;
  }
  text += '\n';
  for (const fn of page.functions.filter(hasContent)) text += `\n${writeFunctionBlock(fn, catalog)}`;
  return text;
}

// ---- Reading ----

interface RawBlock {
  header: FunctionHeader;
  comment?: string;
  body: string[];
}

/** The metadata, elements and raw function blocks of a page file, without reading any step. */
function splitPage(text: string): { page: PageFile; blocks: RawBlock[] } {
  const lines = splitLines(text);
  const page: PageFile = { summary: '', elements: [], functions: [] };
  const blocks: RawBlock[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    const trimmed = line.trim();
    if (trimmed.startsWith(FILE_KEYS.functionBlock)) {
      const previous = i > 0 ? lines[i - 1] : '';
      const block: RawBlock = { header: readFunctionHeader(line), body: [] };
      if (previous.startsWith('#')) block.comment = previous.slice(1);
      for (i += 1; i < lines.length && !lines[i].trim().startsWith(FILE_KEYS.functionBlock); i += 1) {
        block.body.push(lines[i]);
      }
      blocks.push(block);
      i += 1;
    } else if (trimmed.startsWith('==')) {
      const element = readElementLine(line);
      page.elements.push(element);
      i += 1;
      if (element.hasSecondElement && element.error === undefined && lines[i]?.trim().startsWith('==')) {
        element.second = readElementLine(lines[i]);
        i += 1;
      }
    } else {
      if (trimmed.startsWith(FILE_KEYS.metadata)) readPageMetadata(page, trimmed);
      i += 1;
    }
  }
  return { page, blocks };
}

function readPageMetadata(page: PageFile, line: string): void {
  const [key, value] = splitKeyValue(line.slice(FILE_KEYS.metadata.length));
  if (key === 'summary') page.summary = value;
  else if (key === 'recorderName') page.recorderName = value;
  else if (key === 'mobileOs')
    page.mobileOs = value
      .split(',')
      .map((os) => os.trim())
      .filter((os) => os !== '');
}

/** The test case type a page file's steps are read as: mobile pages and components give "mobile". */
export function pageTestCaseType(path: string): TestCaseType {
  const lower = path.toLowerCase();
  return lower.endsWith('.mpage.zelt') || lower.endsWith('.mcomponent.zelt') ? 'mobile' : 'web';
}

export interface PageOutline {
  summary: string;
  elements: PageElement[];
  functions: (FunctionHeader & { comment?: string })[];
}

/** What a page defines (elements and function headers), without reading the function bodies. */
export function readPageOutline(text: string): PageOutline {
  const { page, blocks } = splitPage(text);
  return {
    summary: page.summary,
    elements: page.elements,
    functions: blocks.map((b) => ({ ...b.header, comment: b.comment })),
  };
}

function readStepsBody(lines: string[], context: ReadContext): Step[] {
  const steps: Step[] = [];
  let i = 0;
  while (i < lines.length) {
    const trimmed = lines[i].trim();
    if (trimmed.startsWith('>{')) {
      const [step, next] = readCodeBlock(lines, i, context, '\t');
      steps.push(step);
      i = next;
      continue;
    }
    if (trimmed !== '') {
      const line = lines[i].startsWith('\t') ? lines[i].slice(1) : lines[i];
      const step = readStepLine(line, context);
      // A line that could not be read goes back exactly as it stood, indentation included.
      if (step.source !== undefined) step.source = lines[i];
      steps.push(step);
    }
    i += 1;
  }
  numberSteps(steps);
  return steps;
}

function readBlock(block: RawBlock, context: ReadContext, catalog: Catalog): PageFunction {
  const fn: PageFunction = { name: block.header.name, params: block.header.params, steps: [] };
  if (block.header.type !== undefined) fn.type = block.header.type;
  if (block.header.returnType !== undefined) fn.returnType = block.header.returnType;
  if (block.comment !== undefined) fn.comment = block.comment;
  const body = block.body;
  if (body[0]?.trim() === FILE_KEYS.textBlock) {
    const lines = body.slice(1);
    if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
    fn.data = { kind: 'text', text: lines.map((l) => l.replace(TEXT_BLOCK_LINE_UNESCAPE, '$1$2')).join('\n') };
    return fn;
  }
  if (fn.type && catalog.advancedType(fn.type)) {
    const json = body
      .map((l) => l.trim())
      .join('\n')
      .trim();
    try {
      fn.data = { kind: 'json', value: json === '' ? null : JSON.parse(json) };
      return fn;
    } catch {
      // Not JSON after all: kept as its text so that nothing of it is lost.
      const lines = [...body];
      if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
      fn.data = { kind: 'text', text: lines.join('\n') };
      return fn;
    }
  }
  const stepContext: ReadContext = { ...context, returnType: fn.returnType };
  const osStart = body.findIndex((l) => l.trim().startsWith(FILE_KEYS.osBlock.start));
  if (osStart >= 0) {
    fn.osSteps = [];
    let current: { os: string; lines: string[] } | undefined;
    for (const line of body) {
      const trimmed = line.trim();
      if (trimmed.startsWith(FILE_KEYS.osBlock.start) && trimmed.endsWith(FILE_KEYS.osBlock.end)) {
        current = { os: trimmed.slice(FILE_KEYS.osBlock.start.length, -FILE_KEYS.osBlock.end.length), lines: [] };
      } else if (trimmed === FILE_KEYS.osBlock.close) {
        if (current) fn.osSteps.push({ os: current.os, steps: readStepsBody(current.lines, stepContext) });
        current = undefined;
      } else if (current) {
        current.lines.push(line);
      }
    }
    if (current) fn.osSteps.push({ os: current.os, steps: readStepsBody(current.lines, stepContext) });
    return fn;
  }
  fn.steps = readStepsBody(body, stepContext);
  return fn;
}

/**
 * Reads a page, component or custom-function file. `context.currentPage` names the page
 * (its path below "page" joined by " > ") for bare element names.
 */
export function readPageFile(text: string, context: ReadContext): PageFile {
  return rereadPageFile(undefined, text, context).page;
}

/** A page as read, with what reading it again needs. */
export interface PageReading {
  readonly text: string;
  readonly context: ReadContext;
  readonly page: PageFile;
  /** The functions' headers, which calls by bare name are read against. */
  readonly headers: string;
  /** Each function by the text of its block. */
  readonly functions: ReadonlyMap<string, PageFunction>;
}

/**
 * The page in `text`, reading again only the functions whose blocks changed since `previous`
 * (read with the same context and the same function headers); the others keep their records.
 * The page equals `readPageFile(text, context)`.
 */
export function rereadPageFile(previous: PageReading | undefined, text: string, context: ReadContext): PageReading {
  if (previous && previous.text === text && previous.context === context) return previous;
  const catalog = context.catalog ?? defaultCatalog;
  const { page, blocks } = splitPage(text);
  const localFunctions = blocks.map((b) => b.header);
  const bodyContext: ReadContext = { ...context, localFunctions };
  const headers = JSON.stringify(localFunctions);
  const kept =
    previous && previous.context === context && previous.headers === headers ? previous.functions : undefined;
  const functions = new Map<string, PageFunction>();
  page.functions = blocks.map((block) => {
    const key = JSON.stringify([block.header, block.comment ?? null, block.body]);
    // A second block of the same text gets a record of its own.
    const fn = (!functions.has(key) && kept?.get(key)) || readBlock(block, bodyContext, catalog);
    if (!functions.has(key)) functions.set(key, fn);
    return fn;
  });
  return { text, context, page, headers, functions };
}
