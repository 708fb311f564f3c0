// The interface's model of a project's test case, page, component and API files. Editors edit
// these records, the recorder and the importers produce them, the writers turn them into text.

import type { PartType, StepKind } from './tokens';

/** A name and a value that fill a `${name}` slot of an element's locator. */
export interface LocatorParam {
  name: string;
  value: string;
}

/** One part of a step as written in a file. */
export interface StepPart {
  type: PartType;
  /** The content: an action's text, a literal value, an element's or function's name; for a variable reference the variable's name. */
  value: string;
  /** Written as a variable reference "::value::" in place of the part's own keys. */
  isVariable?: boolean;
  /** A typed call's function type, written "type::name". */
  functionType?: string;
  /** The arguments of a call, an API or a database query, written " ((a, b))". */
  args?: StepPart[];
  /** An element's locator parameters, written " (( name: value ))". */
  locatorParams?: LocatorParam[];
}

export type StepLineKind = StepKind | 'comment' | 'invalid';

/** One line of a test case or function body (a code step spans several lines). */
export interface Step {
  kind: StepLineKind;
  /** The catalog syntax an action step was read as; absent when no syntax fits. */
  syntaxKey?: string;
  /** Action steps: the action part first, then the syntax's parts. Calls: the function part. Comments: one comment part. */
  parts: StepPart[];
  /** The variable that receives the step's value. */
  variable?: string;
  /** Switched off: written with "#" in front. */
  disabled?: boolean;
  /** 1, 2, 3... in file order; comments have none. Set by the reader, ignored by the writer. */
  number?: number;
  /** What the reader found wrong with the line; never written to the file. */
  notes: string[];
  /** The line exactly as read, for steps that could not be read: written back unchanged. */
  source?: string;
  /** Code steps: their lines, an embedded call standing as a step of its own. */
  code?: CodeLine[];
}

export type CodeLine = { text: string } | { step: Step };

/** A manual step of the "detailed steps" block. */
export interface ManualStep {
  action: string;
  precondition?: string;
  expected?: string;
}

export type TestDataType = 'NONE' | 'TABLE' | 'CSV' | 'EXCEL' | 'DB' | 'ADVANCED' | 'GROUP' | 'DATABASE_QUERY' | 'JSON';

export interface TestCaseMetadata {
  testDataType: string;
  summary: string;
  tags: string[];
  feature: string;
  ticketUrl: string;
  testCaseId: string;
  importSource: string;
  /** Written only when 0 or more. */
  priority: number | null;
  aiRequestId: string;
  /** Mobile test cases only. */
  mobileApp?: string;
  mobileOs?: string[];
  /** Metadata lines of other keys, kept in their order. */
  other: { key: string; value: string }[];
}

export interface TestCaseFile {
  metadata: TestCaseMetadata;
  manualSteps: ManualStep[];
  steps: Step[];
}

export type LocatorType = 'CSS' | 'XPATH' | 'text' | 'accessibilityId' | 'id' | 'name' | 'role' | 'className';
export type ElementType =
  'Section' | 'Button' | 'Input' | 'Check Box' | 'Radio Button' | 'Switch' | 'Link' | 'Text' | 'Nav';

export interface BackupLocator {
  locatorType: string;
  locator: string;
}

export interface PageElement {
  name: string;
  locatorType: string;
  /** May hold parameters written "${name}". */
  locator: string;
  elementType: string;
  backupLocators: BackupLocator[];
  recorderLabels: string[];
  pageLabels: string[];
  /** A second, operating-system-specific element follows this one. */
  hasSecondElement: boolean;
  second?: PageElement;
  /** The mobile operating system the element belongs to ("all" or absent: every system). */
  os?: string;
  /** An error kept in the file, starting with "**". */
  error?: string;
}

export interface FunctionParam {
  name: string;
  type: string;
}

/** A function of a page, component or custom-function file. */
export interface PageFunction {
  name: string;
  /** "Common", "Web", or an advanced function type's key. */
  type?: string;
  params: FunctionParam[];
  /** Absent or "none": returns nothing. */
  returnType?: string;
  comment?: string;
  /** Ordinary functions: the body. */
  steps: Step[];
  /** Mobile functions written per operating system: the body of each system, in order. */
  osSteps?: { os: string; steps: Step[] }[];
  /** Advanced types: the text block, or the JSON data. */
  data?: { kind: 'text'; text: string } | { kind: 'json'; value: unknown };
}

export interface PageFile {
  summary: string;
  recorderName?: string;
  mobileOs?: string[];
  elements: PageElement[];
  functions: PageFunction[];
}

/** The JSON object of one API, with its keys in their written order. */
export interface ApiDefinition {
  method: string;
  baseUrl: string;
  path: string;
  request: unknown;
  responses: unknown;
  argumnets: unknown;
  api_docs: unknown;
  valid_body: unknown;
  /** Keys beyond the known ones, written after them. */
  [key: string]: unknown;
}

export interface ApiFunction {
  name: string;
  comment?: string;
  params: FunctionParam[];
  definition: ApiDefinition;
  /** A body that is not a JSON object, kept as read and written back unchanged. */
  unreadBody?: string;
}

export interface ApiFile {
  summary?: string;
  apis: ApiFunction[];
}
