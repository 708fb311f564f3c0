// Saving a selection of steps as a new page function: the values the steps give become the
// function's parameters, the steps its body, and the selection one call with those values.
import type { Part, StepLike } from './proposals';
import { callStep } from './proposals';

/** Part types whose literal value can become a parameter of the new function. */
const VALUE_TYPES = new Set(['text', 'json', 'number', 'boolean', 'url', 'keyboard_keys', 'array', 'email']);

export interface ParameterCandidate {
  /** Position of the step in the selection and of the part in the step. */
  step: number;
  part: number;
  value: string;
  /** Suggested parameter name, unique within the function. */
  name: string;
  type: string;
}

const NAME_RULE = /^[A-Za-z_][A-Za-z0-9_]*$/;

export function isValidName(name: string): boolean {
  return NAME_RULE.test(name);
}

/** Why a function name cannot be written in a page file, or null. Names may hold blanks. */
export function functionNameProblem(name: string): string | null {
  const trimmed = name.trim();
  if (trimmed === '') return 'The function needs a name';
  if (/[>(),\n\r]|__|::/.test(trimmed)) return 'A function name cannot hold ">", "(", ")", ",", "__" or "::"';
  return null;
}

function baseName(placeholder: string | undefined, type: string): string {
  const words = (placeholder ?? type)
    .replace(/[^A-Za-z0-9]+/g, ' ')
    .trim()
    .split(' ')
    .filter(Boolean);
  if (words.length === 0) return 'value';
  const joined = words
    .map((w, i) => (i === 0 ? w.toLowerCase() : w[0].toUpperCase() + w.slice(1).toLowerCase()))
    .join('');
  return /^[0-9]/.test(joined) ? `p${joined}` : joined;
}

/** Every literal value of the steps, with a parameter name drawn from the part's placeholder. */
export function parameterCandidates(
  steps: StepLike[],
  placeholder: (syntaxKey: string, part: number) => string | undefined,
): ParameterCandidate[] {
  const used = new Map<string, number>();
  const found: ParameterCandidate[] = [];
  steps.forEach((step, s) => {
    if (step.kind !== 'action') return;
    step.parts.forEach((part, p) => {
      if (p === 0 || part.isVariable || !VALUE_TYPES.has(part.type)) return;
      const base = baseName(placeholder(step.syntaxKey ?? '', p), part.type);
      const count = (used.get(base) ?? 0) + 1;
      used.set(base, count);
      found.push({
        step: s,
        part: p,
        value: part.value,
        name: count === 1 ? base : `${base}${count}`,
        // Page files type parameters by the step language's part types ("name:text").
        type: part.type,
      });
    });
  });
  return found;
}

export interface NewFunctionPlan {
  fn: { name: string; params: { name: string; type: string }[]; steps: StepLike[] };
  /** The call that takes the selection's place, with the selection's values as arguments. */
  call: StepLike;
  problems: string[];
}

/**
 * The function made of `steps` where each chosen value is replaced by its parameter, and the
 * call that passes the values back in. `qualifiedPage` is the page's " > " name.
 */
export function planNewFunction(
  steps: StepLike[],
  name: string,
  qualifiedPage: string,
  chosen: ParameterCandidate[],
): NewFunctionPlan {
  const problems: string[] = [];
  const problem = functionNameProblem(name);
  if (problem) problems.push(problem);
  if (steps.length === 0) problems.push('Select at least one step');
  const names = new Set<string>();
  for (const c of chosen) {
    if (!isValidName(c.name)) problems.push(`"${c.name}" is not a valid parameter name`);
    else if (names.has(c.name)) problems.push(`The parameter name "${c.name}" is used twice`);
    names.add(c.name);
  }
  const at = new Map(chosen.map((c) => [`${c.step}:${c.part}`, c]));
  const body = steps.map((step, s) => ({
    ...step,
    parts: step.parts.map((part, p): Part => {
      const param = at.get(`${s}:${p}`);
      return param ? { type: part.type, value: param.name, isVariable: true } : part;
    }),
  }));
  const args = chosen.map((c) => steps[c.step].parts[c.part]);
  return {
    fn: { name: name.trim(), params: chosen.map((c) => ({ name: c.name, type: c.type })), steps: body },
    call: callStep(`${qualifiedPage} > ${name.trim()}`, args),
    problems,
  };
}
