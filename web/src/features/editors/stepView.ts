// How a step reads in the list: its action text and its parts as chips, and the few rules for
// turning what a user types into a part again. The step language's reader stays the only judge
// of a line: an edited step is written and read back.
import {
  actionText,
  assignedVariable,
  defaultCatalog,
  readCodeBlock,
  readStepLine,
  writeStepLine,
  type Catalog,
  type ReadContext,
  type Step,
  type StepPart,
  type StepSyntax,
  type TestCaseType,
} from '../../formats/steps';

export type ChipKind = 'text' | 'element' | 'value' | 'variable' | 'function' | 'comparator' | 'api';

export interface Chip {
  kind: ChipKind;
  text: string;
  /** Index of the part in `step.parts`; absent for the assignment chip. */
  part?: number;
  /** What an empty slot asks for. */
  placeholder?: string;
}

const ELEMENT_LIKE = new Set(['element', 'network_log', 'console_log', 'soft_assert', 'locator', 'email']);

function chipKind(part: StepPart): ChipKind {
  if (part.isVariable) return 'variable';
  if (part.type === 'action') return 'text';
  if (part.type === 'comparator') return 'comparator';
  if (part.type === 'custom_function') return 'function';
  if (part.type === 'api' || part.type === 'db_query_function') return 'api';
  if (ELEMENT_LIKE.has(part.type)) return 'element';
  return 'value';
}

/** The chips of a step, in reading order; comments and unread lines are one text chip. */
export function stepChips(step: Step, catalog: Catalog = defaultCatalog): Chip[] {
  if (step.kind === 'invalid') return [{ kind: 'text', text: step.source ?? '' }];
  if (step.kind === 'comment') return [{ kind: 'text', text: step.parts[0]?.value ?? '', part: 0 }];
  if (step.kind === 'code') {
    const lines = step.code?.length ?? 0;
    return [{ kind: 'text', text: `Code block (${lines} line${lines === 1 ? '' : 's'})` }];
  }
  const slots = step.syntaxKey ? (catalog.syntax(step.syntaxKey)?.parts ?? []) : [];
  const chips: Chip[] = step.parts.map((part, index) => {
    const args =
      part.args && part.args.length > 0
        ? ` (${part.args.map((a) => a.value).join(', ')})`
        : part.locatorParams && part.locatorParams.length > 0
          ? ` (${part.locatorParams.map((p) => `${p.name}: ${p.value}`).join(', ')})`
          : '';
    return { kind: chipKind(part), text: part.value + args, part: index, placeholder: slots[index]?.placeholder };
  });
  if (step.variable) chips.push({ kind: 'variable', text: `→ ${step.variable}` });
  return chips;
}

/** What the user typed into a chip, as the part: "::name::" is a variable reference. */
export function partFromInput(part: StepPart, input: string): StepPart {
  const variable = /^::(.+)::$/.exec(input.trim());
  const next: StepPart = { ...part, value: variable ? variable[1] : input };
  if (variable) next.isVariable = true;
  else delete next.isVariable;
  return next;
}

/** The chip's text as the user edits it again: variable references keep their keys. */
export function inputOfPart(part: StepPart): string {
  return part.isVariable ? `::${part.value}::` : part.value;
}

/** The step written and read back, so that its notes say what the reader thinks of it now. */
export function reread(step: Step, context: ReadContext): Step {
  const line = writeStepLine(step, context.catalog ?? defaultCatalog);
  return readStepLine(line, context);
}

/** Replaces one part of a step and reads it again. */
export function withPart(step: Step, index: number, input: string, context: ReadContext): Step {
  const parts = step.parts.map((part, i) => (i === index ? partFromInput(part, input) : part));
  return reread({ ...step, parts }, context);
}

/** The catalog lists a test case of this type may pick from, its own list first. */
export function pickableSyntaxes(testCaseType: TestCaseType, catalog: Catalog = defaultCatalog): StepSyntax[] {
  const own = catalog.ownList(testCaseType);
  const shared = catalog.syntaxes.filter(
    (syntax) => syntax.category !== 'Web' && syntax.category !== 'Mobile' && !own.includes(syntax),
  );
  return [...own, ...shared];
}

/** The syntaxes whose name or action text hold every word typed, best matches first. */
export function filterSyntaxes(syntaxes: readonly StepSyntax[], query: string, limit = 50): StepSyntax[] {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return syntaxes.slice(0, limit);
  const scored: { syntax: StepSyntax; score: number }[] = [];
  syntaxes.forEach((syntax, order) => {
    const action = actionText(syntax).toLowerCase();
    const haystack = `${action} ${syntax.name.toLowerCase()} ${syntax.key.toLowerCase()}`;
    if (!words.every((word) => haystack.includes(word))) return;
    const phrase = words.join(' ');
    const score = (action.startsWith(phrase) ? 0 : action.includes(phrase) ? 1000 : 2000) + order;
    scored.push({ syntax, score });
  });
  return scored
    .sort((a, b) => a.score - b.score)
    .slice(0, limit)
    .map((entry) => entry.syntax);
}

/** The empty values a new step of this syntax starts with: the first option where there is one. */
export function blankValues(syntax: StepSyntax): string[] {
  return syntax.parts
    .filter((part) => part.type !== 'action')
    .map((part) => part.options?.[0] ?? (part.type === 'comparator' ? 'equals' : ''));
}

/** Moves the item at `from` to `to`, in a new list. */
export function moved<T>(items: readonly T[], from: number, to: number): T[] {
  const list = [...items];
  if (from < 0 || from >= list.length || to < 0 || to >= list.length) return list;
  const [item] = list.splice(from, 1);
  list.splice(to, 0, item);
  return list;
}

/** Switches a step off or on: a switched-off step is written with "#" in front. */
export function toggled(step: Step): Step {
  if (step.kind === 'comment' || step.kind === 'invalid') return step;
  const next = { ...step };
  if (next.disabled) delete next.disabled;
  else next.disabled = true;
  return next;
}

/** The variables that the steps before `index` store values in, in order of first use. */
export function variablesBefore(steps: readonly Step[], index: number, catalog: Catalog = defaultCatalog): string[] {
  const found = new Set<string>();
  const visit = (step: Step) => {
    if (step.disabled) return;
    const name = assignedVariable(step, catalog);
    if (name) found.add(name);
    for (const line of step.code ?? []) if ('step' in line) visit(line.step);
  };
  steps.slice(0, index).forEach(visit);
  return [...found];
}

/** The lines of a code step between its ">{" and "}<", as the user edits them. */
export function codeBody(step: Step, catalog: Catalog = defaultCatalog): string {
  return writeStepLine(step, catalog).split('\n').slice(1, -1).join('\n');
}

/** A code step of these lines; refused when a line would end the block early. */
export function codeStep(body: string, context: ReadContext): Step {
  const lines = body.split(/\r?\n/);
  if (lines.some((line) => line.trim() === '}<')) throw new Error('A line "}<" would end the code block');
  return readCodeBlock(['>{', ...lines, '}<'], 0, context)[0];
}

/** What a step reads as in the list, for finding it: its chips, or a code step's lines. */
export function stepText(step: Step, catalog: Catalog = defaultCatalog): string {
  if (step.kind === 'code') return codeBody(step, catalog);
  return stepChips(step, catalog)
    .map((chip) => chip.text)
    .join(' ');
}

/**
 * The first step from `start` (going round the end) whose text holds `query`, ignoring case;
 * -1 when none does.
 */
export function findStep(
  steps: readonly Step[],
  query: string,
  start: number,
  backwards = false,
  catalog: Catalog = defaultCatalog,
): number {
  const needle = query.trim().toLowerCase();
  const count = steps.length;
  if (needle === '' || count === 0) return -1;
  for (let k = 0; k < count; k += 1) {
    const index = ((((backwards ? start - k : start + k) % count) + count) % count) | 0;
    if (stepText(steps[index], catalog).toLowerCase().includes(needle)) return index;
  }
  return -1;
}
