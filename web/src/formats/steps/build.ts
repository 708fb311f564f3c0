// Building steps from data (the recorder's actions, imported test cases, the editors' forms): the
// catalog supplies the fixed action texts, the caller supplies the values in order.

import { defaultCatalog, type Catalog } from './catalog';
import type { LocatorParam, Step, StepPart } from './model';
import { PART_KEYS, type PartType } from './tokens';

export class StepBuildError extends Error {}

/** A variable reference in place of a value: written "::name::". */
export function variableRef(name: string): Pick<StepPart, 'value' | 'isVariable'> {
  return { value: name, isVariable: true };
}

/** A value given as more than a plain text: a variable reference, locator parameters, call arguments. */
export interface PartInput {
  value?: string;
  isVariable?: boolean;
  functionType?: string;
  locatorParams?: LocatorParam[];
  args?: readonly ArgumentInput[];
}

/** A call's argument: a plain text, or a part whose type (a part type's name) defaults to text. */
export type ArgumentInput = string | (PartInput & { type?: string });

export type ValueInput = string | PartInput;

function toArgument(arg: ArgumentInput): StepPart {
  if (typeof arg === 'string') return { type: 'text', value: arg };
  const type = (arg.type ?? 'text') as PartType;
  if (!PART_KEYS[type]) throw new StepBuildError(`Unknown part type "${arg.type}"`);
  return toPart(type, arg);
}

function toPart(type: PartType, input: PartInput): StepPart {
  const { args, ...rest } = input;
  const part: StepPart = { value: '', ...rest, type };
  if (args) part.args = args.map(toArgument);
  return part;
}

export interface BuildOptions {
  variable?: string;
  disabled?: boolean;
  catalog?: Catalog;
}

/**
 * A step of the syntax `key` with `values` filling its parts after the fixed action texts, in
 * order. A value is a plain text, or a partial part (a variable reference, locator parameters,
 * call arguments).
 */
export function buildStep(key: string, values: readonly ValueInput[], options: BuildOptions = {}): Step {
  const catalog = options.catalog ?? defaultCatalog;
  const syntax = catalog.syntax(key);
  if (!syntax) throw new StepBuildError(`Unknown step syntax "${key}"`);
  const slots = syntax.parts.filter((part) => part.type !== 'action');
  if (values.length !== slots.length) {
    throw new StepBuildError(`Step "${key}" takes ${slots.length} value(s), got ${values.length}`);
  }
  let next = 0;
  const parts = syntax.parts.map((slot): StepPart => {
    if (slot.type === 'action') return { type: 'action', value: slot.value ?? '' };
    const value = values[next++];
    return typeof value === 'string' ? { type: slot.type, value } : toPart(slot.type, value);
  });
  const step: Step = { kind: 'action', syntaxKey: key, parts, notes: [] };
  const variable = options.variable ?? syntax.returnData?.name;
  if (variable) step.variable = variable;
  if (options.disabled) step.disabled = true;
  return step;
}

/** A call of a page or custom function: `name` qualified ("auth > Login > doLogin") or local. */
export function buildCall(
  name: string,
  args: readonly ArgumentInput[] = [],
  options: BuildOptions & { functionType?: string } = {},
): Step {
  const part: StepPart = { type: 'custom_function', value: name };
  if (options.functionType) part.functionType = options.functionType;
  if (args.length > 0) part.args = args.map(toArgument);
  const step: Step = { kind: 'customFunction', parts: [part], notes: [] };
  if (options.variable) step.variable = options.variable;
  if (options.disabled) step.disabled = true;
  return step;
}

export function buildComment(text: string): Step {
  return { kind: 'comment', parts: [{ type: 'comment', value: text }], notes: [] };
}
