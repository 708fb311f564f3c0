// The step language for the source view: highlighting of its keys, the reader's notes as
// diagnostics, and completion from the catalog and the project.
import { StreamLanguage, HighlightStyle, syntaxHighlighting, type StringStream } from '@codemirror/language';
import { tags } from '@lezer/highlight';
import type { Completion, CompletionContext, CompletionResult } from '@codemirror/autocomplete';
import type { Diagnostic } from '@codemirror/lint';
import {
  actionText,
  defaultCatalog,
  readStepLine,
  type Catalog,
  type ProjectIndex,
  type ReadContext,
  type TestCaseReading,
} from '../../formats/steps';
import { pickableSyntaxes } from './stepView';

const PAIRS: [string, string, string][] = [
  ['--', '--', 'keyword'],
  ['__', '__', 'function'],
  ['{{', '}}', 'element'],
  ['[[', ']]', 'string'],
  ['{[', ']}', 'string'],
  ['{$', '$}', 'function'],
  ['{:', ':}', 'string'],
  ['::', '::', 'variable'],
  ['**', '**', 'invalid'],
];

/** Tokens of one line: the file's structure keys, then the parts by their start and end keys. */
function token(stream: StringStream): string | null {
  if (stream.sol()) {
    if (stream.match(/^\s*>>.*/)) return 'meta';
    if (stream.match(/^\s*\^\^.*/)) return 'heading';
    if (stream.match(/^\s*#(?!--|__).*/)) return 'comment';
    if (stream.match(/^\s*#(?=--|__)/)) return 'comment';
  }
  for (const [start, end, style] of PAIRS) {
    if (stream.match(start)) {
      const rest = stream.string.slice(stream.pos);
      const close = rest.indexOf(end);
      stream.pos = close < 0 ? stream.string.length : stream.pos + close + end.length;
      return style;
    }
  }
  if (stream.match(/^\(\(|^\)\)/)) return 'bracket';
  stream.next();
  return null;
}

export const stepLanguage = StreamLanguage.define({
  name: 'steps',
  token,
  tokenTable: {
    element: tags.className,
    function: tags.function(tags.variableName),
    variable: tags.variableName,
    invalid: tags.invalid,
  },
});

export const stepHighlight = syntaxHighlighting(
  HighlightStyle.define([
    { tag: tags.keyword, color: '#c792ea' },
    { tag: tags.className, color: '#ffcb6b' },
    { tag: tags.string, color: '#c3e88d' },
    { tag: tags.variableName, color: '#82aaff' },
    { tag: tags.function(tags.variableName), color: '#4fd6be' },
    { tag: tags.comment, color: '#7f848e', fontStyle: 'italic' },
    { tag: tags.meta, color: '#89ddff' },
    { tag: tags.heading, color: '#f78c6c' },
    { tag: tags.invalid, color: '#ff5370' },
  ]),
);

/** Which lines of a test case hold steps: not metadata, the manual steps' block or a code block. */
export function stepLineNumbers(lines: readonly string[]): number[] {
  const found: number[] = [];
  let inManual = false;
  let inCode = false;
  lines.forEach((line, i) => {
    const trimmed = line.trim();
    if (inCode) {
      if (trimmed === '}<') inCode = false;
      return;
    }
    if (inManual) {
      if (trimmed === '^^') inManual = false;
      return;
    }
    if (trimmed === '' || trimmed.startsWith('>>')) return;
    if (trimmed.startsWith('^^detailed_steps')) inManual = true;
    else if (trimmed.startsWith('>{')) inCode = true;
    else found.push(i);
  });
  return found;
}

/** The reader's notes of every step line, as diagnostics at their lines. */
export function stepDiagnostics(text: string, context: ReadContext): Diagnostic[] {
  const lines = text.split('\n');
  const starts: number[] = [];
  let offset = 0;
  for (const line of lines) {
    starts.push(offset);
    offset += line.length + 1;
  }
  const diagnostics: Diagnostic[] = [];
  for (const i of stepLineNumbers(lines)) {
    const step = readStepLine(lines[i], context);
    for (const note of step.notes) {
      diagnostics.push({
        from: starts[i],
        to: starts[i] + lines[i].length,
        severity: note.startsWith('Invalid') ? 'error' : 'warning',
        message: note,
      });
    }
  }
  return diagnostics;
}

/**
 * The reader's notes of a test case as read (and read again after each change, only where it
 * changed), as diagnostics at their lines: the same as `stepDiagnostics` of its text.
 */
export function testCaseDiagnostics(reading: TestCaseReading): Diagnostic[] {
  const { text, pieces } = reading;
  const diagnostics: Diagnostic[] = [];
  let line = 0;
  let from = 0;
  for (const { item, start } of pieces) {
    if (item.kind !== 'step' || item.step.kind === 'code' || item.step.notes.length === 0) continue;
    for (; line < start; line += 1) from = text.indexOf('\n', from) + 1;
    const end = text.indexOf('\n', from);
    const to = end < 0 ? text.length : end;
    for (const note of item.step.notes) {
      diagnostics.push({ from, to, severity: note.startsWith('Invalid') ? 'error' : 'warning', message: note });
    }
  }
  return diagnostics;
}

/** Completion at the cursor: step templates after "--", elements after "{{", functions after "__". */
export function stepCompletions(
  testCaseType: ReadContext['testCaseType'],
  index: ProjectIndex | undefined,
  catalog: Catalog = defaultCatalog,
) {
  const steps: Completion[] = pickableSyntaxes(testCaseType, catalog).map((syntax) => ({
    label: `--${actionText(syntax)}--`,
    detail: syntax.name,
    type: 'keyword',
    apply:
      `--${actionText(syntax)}--` +
      syntax.parts
        .slice(1)
        .map((part) => (part.type === 'action' ? ` --${part.value}--` : part.type === 'comparator' ? ' equals' : ''))
        .join(''),
  }));
  return (context: CompletionContext): CompletionResult | null => {
    const before = context.matchBefore(/(--|\{\{|__)[^-{}_]*$/);
    if (!before) return null;
    const key = before.text.slice(0, 2);
    if (key === '--') return { from: before.from, options: steps, validFor: /^--[^-]*$/ };
    if (key === '{{') {
      const options = (index?.allPages() ?? []).flatMap((page) =>
        page.elements.map((element) => ({
          label: `{{${page.pagePath} > ${element.name}}}`,
          detail: element.locatorType,
          type: 'property',
        })),
      );
      return { from: before.from, options };
    }
    const functions = [
      ...(index?.allPages() ?? []).flatMap((page) => page.functions),
      ...(index?.allCustomFunctions() ?? []),
    ].map((fn) => ({ label: `__${fn.qualifiedName}__`, type: 'function' }));
    return { from: before.from, options: functions };
  };
}
