// The catalog of step syntaxes: which steps exist, their parts in order, what they return. The
// data lives in catalog.json so that a project or a runner can ship its own; this module gives it
// types, checks its shape once, and answers the lookups the reader, the editors and the pattern
// builder need.

import catalogData from './catalog.json';
import { escapeRegex } from './escape';
import { COMPARATORS, PART_KEYS, PART_TYPES, type PartType } from './tokens';

export type SyntaxCategory = 'Web' | 'Mobile' | 'API' | 'Common' | 'Database' | 'Validations' | 'Library';
export const SYNTAX_CATEGORIES: readonly SyntaxCategory[] = [
  'Web',
  'Mobile',
  'API',
  'Common',
  'Database',
  'Validations',
  'Library',
];

/** "web", "api" or "mobile": decides which action list a test case reads its steps from. */
export type TestCaseType = 'web' | 'api' | 'mobile';

/** One part of a syntax. The first part of every syntax is an action with its fixed text. */
export interface SyntaxPart {
  type: PartType;
  /** Fixed text of an action part ("Open URL", "milliseconds"). */
  value?: string;
  /** What the user fills in, as shown in an empty slot. */
  placeholder?: string;
  /** Predefined values to choose from (comparators, booleans). */
  options?: string[];
}

export interface ReturnData {
  type: PartType;
  /** The variable that receives the value when the step names none. */
  name: string;
}

export interface StepSyntax {
  key: string;
  name: string;
  category: SyntaxCategory;
  groups?: string[];
  parts: SyntaxPart[];
  returnData?: ReturnData;
  /** Tags a test case gets while it uses this syntax. */
  labels?: string[];
}

/** A function type whose functions hold data (a text block or JSON) instead of steps. */
export interface AdvancedFunctionType {
  key: string;
  name: string;
  category: SyntaxCategory;
  /** Offered only in web test cases. */
  webTestCasesOnly: boolean;
  format: 'text' | 'json';
  defaultData?: unknown;
}

/** The shape of a catalog data file. */
export interface CatalogData {
  syntaxes: StepSyntax[];
  returnStep: StepSyntax;
  advancedFunctionTypes: AdvancedFunctionType[];
}

export class CatalogError extends Error {}

const RETURN_KEY = 'return';

/** The order in which the reader takes its candidates after the test case's own list. */
const SHARED_LISTS: readonly SyntaxCategory[][] = [['API'], ['Common', 'Validations'], ['Database'], ['Library']];

export class Catalog {
  readonly syntaxes: readonly StepSyntax[];
  readonly returnStep: StepSyntax;
  readonly advancedFunctionTypes: readonly AdvancedFunctionType[];
  private readonly byKey = new Map<string, StepSyntax>();
  private readonly byAction = new Map<string, StepSyntax[]>();

  constructor(data: CatalogData) {
    this.syntaxes = data.syntaxes;
    this.returnStep = data.returnStep;
    this.advancedFunctionTypes = data.advancedFunctionTypes;
    for (const syntax of [...data.syntaxes, data.returnStep]) {
      if (this.byKey.has(syntax.key)) throw new CatalogError(`Duplicate syntax key "${syntax.key}"`);
      this.byKey.set(syntax.key, syntax);
      const action = actionText(syntax);
      const list = this.byAction.get(action);
      if (list) list.push(syntax);
      else this.byAction.set(action, [syntax]);
    }
  }

  syntax(key: string): StepSyntax | undefined {
    return this.byKey.get(key);
  }

  advancedType(key: string): AdvancedFunctionType | undefined {
    return this.advancedFunctionTypes.find((type) => type.key === key);
  }

  /** The syntaxes of one category, in catalog order. */
  category(category: SyntaxCategory): StepSyntax[] {
    return this.syntaxes.filter((syntax) => syntax.category === category);
  }

  /** The list a test case of this type offers first: mobile steps for mobile, web steps otherwise. */
  ownList(testCaseType: TestCaseType): StepSyntax[] {
    return this.category(testCaseType === 'mobile' ? 'Mobile' : 'Web');
  }

  /**
   * The syntaxes a step starting with this action text may be, in the order the reader tries
   * them: the test case's own list, API, common with validations, return (only inside a
   * function that returns a value), database, library.
   */
  candidates(action: string, testCaseType: TestCaseType, insideReturningFunction = false): StepSyntax[] {
    const found = this.byAction.get(action);
    if (!found) return [];
    const own: SyntaxCategory = testCaseType === 'mobile' ? 'Mobile' : 'Web';
    const order: (SyntaxCategory | typeof RETURN_KEY)[][] = [[own], SHARED_LISTS[0], SHARED_LISTS[1]];
    if (insideReturningFunction) order.push([RETURN_KEY]);
    order.push(...SHARED_LISTS.slice(2));
    const result: StepSyntax[] = [];
    for (const group of order) {
      for (const syntax of found) {
        const isReturn = syntax.key === RETURN_KEY;
        if (isReturn ? group.includes(RETURN_KEY) : group.includes(syntax.category)) result.push(syntax);
      }
    }
    return result;
  }

  /** Every default label the catalog knows, so that tags no step asks for any more can go. */
  allLabels(): Set<string> {
    return new Set(this.syntaxes.flatMap((syntax) => syntax.labels ?? []));
  }
}

export function actionText(syntax: StepSyntax): string {
  return syntax.parts[0]?.value ?? '';
}

/** Checks a catalog data file's shape; a replacement catalog fails here with a clear message. */
export function loadCatalog(data: unknown): Catalog {
  const root = data as Partial<CatalogData> | null;
  if (!root || !Array.isArray(root.syntaxes) || !root.returnStep || !Array.isArray(root.advancedFunctionTypes)) {
    throw new CatalogError('A step catalog needs "syntaxes", "returnStep" and "advancedFunctionTypes"');
  }
  for (const syntax of [...root.syntaxes, root.returnStep]) checkSyntax(syntax);
  return new Catalog(root as CatalogData);
}

function checkSyntax(syntax: StepSyntax): void {
  const where = `Step syntax "${syntax?.key ?? '?'}"`;
  if (typeof syntax?.key !== 'string' || !syntax.key) throw new CatalogError(`${where} has no key`);
  if (!SYNTAX_CATEGORIES.includes(syntax.category)) throw new CatalogError(`${where} has an unknown category`);
  if (!Array.isArray(syntax.parts) || syntax.parts[0]?.type !== 'action' || !syntax.parts[0].value) {
    throw new CatalogError(`${where} must start with an action part with its text`);
  }
  for (const part of syntax.parts) {
    if (!PART_TYPES.includes(part.type)) throw new CatalogError(`${where} has a part of unknown type "${part.type}"`);
    if (part.type === 'action' && !part.value) throw new CatalogError(`${where} has an action part without text`);
  }
}

export const defaultCatalog: Catalog = loadCatalog(catalogData);

// ---- Line patterns for the back end's page scan ----

const VARIABLE_PATTERN = '::.+::';

function bracketed(type: PartType): string {
  const keys = PART_KEYS[type];
  return `${escapeRegex(keys.start)}.+${escapeRegex(keys.end)}`;
}

/** Regular expression (RE2 and JavaScript alike) that recognises one part of a step line. */
export function partPattern(part: SyntaxPart): string {
  switch (part.type) {
    case 'action':
      return escapeRegex(`--${part.value ?? ''}--`);
    case 'comparator':
      return `(?:${COMPARATORS.map(escapeRegex).join('|')})`;
    case 'api':
    case 'db_query_function':
      return `(?:${bracketed(part.type)}(?: \\(\\(.*\\)\\))?|${VARIABLE_PATTERN})`;
    case 'element':
      return `(?:${bracketed('element')}(?: \\(\\( .* \\)\\))?|${VARIABLE_PATTERN})`;
    default:
      return `(?:${bracketed(part.type)}|${VARIABLE_PATTERN})`;
  }
}

/**
 * The pattern of a whole step line of this syntax as a function body holds it (trimmed): an
 * optional "::name = " when the step keeps its value, then the parts joined by single blanks.
 */
export function syntaxLinePattern(syntax: StepSyntax): string {
  const assignment = syntax.returnData ? '(?:::.+ = )?' : '';
  return `^${assignment}${syntax.parts.map(partPattern).join(' ')}$`;
}

/** Line kinds of the page scan that are not step keys. */
export const CALL_LINE_PATTERN = '^__.*__.*(.* )*$';
export const COMMENT_LINE_PATTERN = '^#.*$';

/**
 * The `syntaxPatterns` argument of the candidate search: every syntax of the test case's own
 * list by key, plus the "function" and "comments" kinds.
 */
export function buildSyntaxPatterns(
  testCaseType: TestCaseType,
  catalog: Catalog = defaultCatalog,
): Record<string, string> {
  const patterns: Record<string, string> = {};
  for (const syntax of catalog.ownList(testCaseType)) patterns[syntax.key] = syntaxLinePattern(syntax);
  patterns.function = CALL_LINE_PATTERN;
  patterns.comments = COMMENT_LINE_PATTERN;
  return patterns;
}
