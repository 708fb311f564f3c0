// Turning a run of test steps into a call of an existing page function, or into a new one.
// The back end proposes functions by the steps' syntax keys only; here each proposal is checked
// against the full steps (every value), its arguments are read off the steps, overlapping
// proposals are chosen between, and the chosen runs are replaced by calls.
import type { CandidateFunction } from '../../../backend/graph';
import type { PartType } from '../../../formats/steps/tokens';

/** One part of a step, as the step-language model holds it. */
export interface Part {
  type: PartType;
  value: string;
  isVariable?: boolean;
  functionType?: string;
  args?: Part[];
  locatorParams?: { name: string; value: string }[];
}

/** One step line, as the step-language model holds it. */
export interface StepLike {
  kind: string;
  syntaxKey?: string;
  parts: Part[];
  variable?: string;
  disabled?: boolean;
  notes?: string[];
  /** The step's number in its test case, where the reader gave it one. */
  number?: number;
}

export interface FunctionLike {
  params: { name: string; type: string }[];
  steps: StepLike[];
}

/** Finds a page function by its qualified name (and the file the back end found it in). */
export type FunctionLoader = (qualifiedName: string, filePath?: string) => Promise<FunctionLike | null>;

/** The key the candidate search knows a step by: its syntax, or the called function's name. */
export function stepKey(step: StepLike): string {
  if (step.kind === 'customFunction') return step.parts[0]?.value ?? '';
  return step.syntaxKey ?? '';
}

/** Steps the search compares: comments are no steps. */
export function searchableSteps<T extends StepLike>(steps: T[]): T[] {
  return steps.filter((s) => s.kind !== 'comment');
}

export interface CheckedProposal {
  proposal: CandidateFunction;
  /** Zero-based positions in the selection: [start, end). */
  start: number;
  end: number;
  /** Argument of every parameter of the function, in parameter order. */
  args: Part[];
  paramNames: string[];
}

export type ProposalCheck = { ok: true; checked: CheckedProposal } | { ok: false; reason: string };

const MAX_CALL_DEPTH = 32;

/**
 * The function's body with every call expanded and every callee parameter replaced by the
 * argument the call passes; parameters of the outer function stay as variable references.
 */
async function expandedBody(fn: FunctionLike, load: FunctionLoader, depth = 0): Promise<StepLike[] | string> {
  if (depth > MAX_CALL_DEPTH) return 'the function calls itself';
  const out: StepLike[] = [];
  for (const step of fn.steps) {
    if (step.kind === 'comment') continue;
    if (step.kind !== 'customFunction' || !step.parts[0]?.value.includes('>')) {
      out.push(step);
      continue;
    }
    const call = step.parts[0];
    const callee = await load(call.value);
    if (!callee) return `the called function ${call.value} was not found`;
    const inner = await expandedBody(callee, load, depth + 1);
    if (typeof inner === 'string') return inner;
    const given = new Map(callee.params.map((p, i) => [p.name, call.args?.[i]]));
    out.push(...inner.map((s) => substitute(s, given)));
  }
  return out;
}

function substitute(step: StepLike, given: Map<string, Part | undefined>): StepLike {
  const swap = (part: Part): Part => {
    if (part.isVariable && given.has(part.value)) return given.get(part.value) ?? { type: part.type, value: '' };
    return part.args ? { ...part, args: part.args.map(swap) } : part;
  };
  return { ...step, parts: step.parts.map(swap) };
}

function samePart(a: Part, b: Part): boolean {
  return (
    a.type === b.type &&
    a.value === b.value &&
    !!a.isVariable === !!b.isVariable &&
    (a.functionType ?? '') === (b.functionType ?? '') &&
    JSON.stringify(a.args ?? []) === JSON.stringify(b.args ?? []) &&
    JSON.stringify(a.locatorParams ?? []) === JSON.stringify(b.locatorParams ?? [])
  );
}

/**
 * Whether the function really does what the steps of the proposal's run do: same syntax, same
 * values, except where the function has one of its parameters, whose argument is then the step's
 * value (one value per parameter).
 */
export async function checkProposal(
  proposal: CandidateFunction,
  selection: StepLike[],
  load: FunctionLoader,
): Promise<ProposalCheck> {
  const start = proposal.startIdx - 1;
  const end = proposal.endIdx - 1;
  if (start < 0 || end > selection.length || end <= start)
    return { ok: false, reason: 'the proposed steps are outside the selection' };
  const fn = await load(proposal.funcName, proposal.filepath);
  if (!fn) return { ok: false, reason: `${proposal.funcName} was not found` };
  const body = await expandedBody(fn, load);
  if (typeof body === 'string') return { ok: false, reason: body };
  const run = selection.slice(start, end);
  if (body.length !== run.length)
    return { ok: false, reason: `the function has ${body.length} steps, the run ${run.length}` };
  const params = new Set(fn.params.map((p) => p.name));
  const bound = new Map<string, Part>();
  for (let i = 0; i < run.length; i++) {
    const mine = run[i];
    const theirs = body[i];
    const where = `step ${start + i + 1}`;
    if (stepKey(mine) !== stepKey(theirs) || mine.parts.length !== theirs.parts.length)
      return { ok: false, reason: `${where} is another step` };
    if ((mine.variable ?? '') !== (theirs.variable ?? ''))
      return { ok: false, reason: `${where} keeps its value under another name` };
    if (!!mine.disabled !== !!theirs.disabled)
      return { ok: false, reason: `${where} is switched ${mine.disabled ? 'off' : 'on'}` };
    for (let j = 0; j < mine.parts.length; j++) {
      const want = theirs.parts[j];
      const have = mine.parts[j];
      if (want.isVariable && params.has(want.value)) {
        const earlier = bound.get(want.value);
        if (earlier && !samePart(earlier, have))
          return { ok: false, reason: `${where} gives parameter ${want.value} another value` };
        bound.set(want.value, have);
      } else if (!samePart(want, have)) {
        return { ok: false, reason: `${where} has another value (${have.value} instead of ${want.value})` };
      }
    }
  }
  const args = fn.params.map((p) => bound.get(p.name) ?? { type: 'text' as PartType, value: '' });
  return { ok: true, checked: { proposal, start, end, args, paramNames: fn.params.map((p) => p.name) } };
}

export function overlaps(a: { start: number; end: number }, b: { start: number; end: number }): boolean {
  return a.start < b.end && b.start < a.end;
}

/** The proposals chosen at first: longest runs first, then earliest, skipping any that overlap. */
export function defaultChoice(proposals: CheckedProposal[]): Set<number> {
  const order = proposals
    .map((_, i) => i)
    .sort((x, y) => {
      const a = proposals[x];
      const b = proposals[y];
      return b.end - b.start - (a.end - a.start) || a.start - b.start || x - y;
    });
  const chosen = new Set<number>();
  for (const i of order) if (![...chosen].some((c) => overlaps(proposals[c], proposals[i]))) chosen.add(i);
  return chosen;
}

/** Toggles a proposal; choosing one drops the chosen ones it overlaps. */
export function toggleChoice(proposals: CheckedProposal[], chosen: Set<number>, index: number): Set<number> {
  const next = new Set(chosen);
  if (next.has(index)) {
    next.delete(index);
    return next;
  }
  for (const c of chosen) if (overlaps(proposals[c], proposals[index])) next.delete(c);
  next.add(index);
  return next;
}

/** A call step of a page function with these arguments. */
export function callStep(qualifiedName: string, args: Part[]): StepLike {
  return { kind: 'customFunction', parts: [{ type: 'custom_function', value: qualifiedName, args }], notes: [] };
}

/**
 * The selection with each chosen run replaced by one call. Comments inside a replaced run go
 * with it; the selection's other steps stay as they are, in order.
 */
export function replaceRuns<T extends StepLike>(selection: T[], chosen: CheckedProposal[]): (T | StepLike)[] {
  const searchable = selection.map((s, i) => ({ s, i })).filter(({ s }) => s.kind !== 'comment');
  const runs = [...chosen].sort((a, b) => a.start - b.start);
  const out: (T | StepLike)[] = [];
  let next = 0;
  for (const run of runs) {
    const first = searchable[run.start].i;
    const last = searchable[run.end - 1].i;
    out.push(...selection.slice(next, first), callStep(run.proposal.funcName, run.args));
    next = last + 1;
  }
  out.push(...selection.slice(next));
  return out;
}
