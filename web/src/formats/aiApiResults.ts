// The AI service's API design helpers as the project's files see them: what is sent about an
// API (never its credentials), and what the answers become — APIs prepared or grouped in an API
// file, an estimate to show, test cases added to an API test case as steps.
import { generatedSteps, isObject, payload } from './aiResults';
import { REDACTED } from './scrub';
import {
  API_DEFINITION_KEYS,
  API_FOLDER,
  API_SUFFIX,
  QUALIFIED_NAME_SEPARATOR,
  buildComment,
  qualifiedPathOf,
  buildStep,
  readApiFile,
  readStepLine,
  readTestCase,
  variableRef,
  writeApiFile,
  writeStepLine,
  writeTestCase,
} from './steps';
import type { ApiDefinition, ApiFunction } from './steps';

/** An API as the AI requests name it: qualified ("users > getUser") and with its definition. */
export interface NamedApi {
  qualifiedName: string;
  api: ApiFunction;
}

// Keys whose values are credentials: their values never leave the machine.
const SECRET_KEY = /authorization|cookie|token|secret|passw(or)?d|api[-_]?key|private[-_]?key|credential/i;

function maskValue(value: unknown): unknown {
  return typeof value === 'string' && value.startsWith('::') ? value : REDACTED;
}

/** The value with every credential replaced by the redaction mark; variable references stay. */
export function maskSecrets(value: unknown): unknown {
  if (Array.isArray(value)) {
    return value.map((entry) => {
      // Header lists kept as [{ key, value }] name the secret in a sibling field.
      if (isObject(entry) && 'value' in entry) {
        const name = entry.key ?? entry.name;
        if (typeof name === 'string' && SECRET_KEY.test(name)) return { ...entry, value: maskValue(entry.value) };
      }
      return maskSecrets(entry);
    });
  }
  if (!isObject(value)) return value;
  return Object.fromEntries(
    Object.entries(value).map(([key, entry]) => [
      key,
      SECRET_KEY.test(key) && (typeof entry === 'string' || typeof entry === 'number')
        ? maskValue(entry)
        : maskSecrets(entry),
    ]),
  );
}

/**
 * An answer's value with the redaction marks put back from the original at the same place, so
 * an API the service rewrote keeps the user's own credentials.
 */
export function restoreSecrets(answer: unknown, original: unknown): unknown {
  if (answer === REDACTED) return original ?? answer;
  if (Array.isArray(answer)) {
    const before = Array.isArray(original) ? original : [];
    // Keyed entries ({ key, value } headers) are matched by key, since an answer may reorder them.
    const keyOf = (entry: unknown) => (isObject(entry) ? (entry.key ?? entry.name) : undefined);
    return answer.map((entry, index) => {
      const key = keyOf(entry);
      const match = key === undefined ? before[index] : before.find((old) => keyOf(old) === key);
      return restoreSecrets(entry, match);
    });
  }
  if (!isObject(answer)) return answer;
  const from = isObject(original) ? original : {};
  return Object.fromEntries(Object.entries(answer).map(([key, entry]) => [key, restoreSecrets(entry, from[key])]));
}

/** What the service is told about one API. */
export function apiForAi({ qualifiedName, api }: NamedApi): Record<string, unknown> {
  return { name: qualifiedName, params: api.params, definition: maskSecrets(api.definition) };
}

/** The request of every API helper: the project, the test case type and the APIs concerned. */
export function apiAiRequest(projectId: string, apis: readonly NamedApi[], extra: Record<string, unknown> = {}) {
  return { project_id: projectId, test_case_type: 'api', apis: apis.map(apiForAi), ...extra };
}

// Pre-processing ---------------------------------------------------------------------------------

export interface PreparedApis {
  text: string;
  /** Names of the APIs whose definitions changed. */
  changed: string[];
}

const shortName = (name: string) => name.split('>').pop()!.trim();

// The answer's spellings of definition keys, as the API file spells them.
const KEY_SPELLINGS: Record<string, string> = { base_url: 'baseUrl', arguments: 'argumnets' };

/** Only the fields an answer's API gives, so a field it leaves out keeps the file's value. */
function definitionOf(entry: Record<string, unknown>): Partial<ApiDefinition> {
  const source = isObject(entry.definition) ? entry.definition : entry;
  const definition: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(source)) {
    const name = KEY_SPELLINGS[key] ?? key;
    if ((API_DEFINITION_KEYS as readonly string[]).includes(name)) definition[name] = value;
  }
  if (typeof definition.method === 'string') definition.method = definition.method.toUpperCase();
  return definition as Partial<ApiDefinition>;
}

/**
 * The API file with the prepared definitions in place of its own, matched by name; an answer's
 * API that the file does not hold, or that is not among `only` when given, is left out (preparing
 * never adds APIs).
 */
export function applyPreparedApis(
  text: string,
  answer: Record<string, unknown>,
  only?: readonly string[],
): PreparedApis {
  const file = readApiFile(text);
  const prepared = new Map<string, Partial<ApiDefinition>>();
  const data = payload(answer);
  const list = isObject(data) ? (data.apis ?? data.api_list) : data;
  if (Array.isArray(list)) {
    for (const entry of list.filter(isObject)) {
      if (typeof entry.name === 'string' && entry.name.trim()) prepared.set(shortName(entry.name), definitionOf(entry));
    }
  }
  const changed: string[] = [];
  file.apis = file.apis.map((api) => {
    const next = prepared.get(api.name);
    if (!next || (only && !only.includes(api.name)) || api.unreadBody !== undefined) return api;
    const definition = restoreSecrets({ ...api.definition, ...next }, api.definition) as ApiDefinition;
    if (JSON.stringify(definition) === JSON.stringify(api.definition)) return api;
    changed.push(api.name);
    return { ...api, definition };
  });
  return { text: writeApiFile(file), changed };
}

// Groups -----------------------------------------------------------------------------------------

export interface ApiGroup {
  name: string;
  apis: string[];
}

/** The groups of an answer: `groups` as a list of {name, apis} or an object of name to APIs. */
export function readApiGroups(answer: Record<string, unknown>): ApiGroup[] {
  const data = payload(answer);
  const found = isObject(data) ? (data.groups ?? data.api_groups) : data;
  const entries: [unknown, unknown][] = Array.isArray(found)
    ? found.filter(isObject).map((group) => [group.name ?? group.group_name, group.apis ?? group.api_names])
    : isObject(found)
      ? Object.entries(found)
      : [];
  return entries.flatMap(([name, apis]) => {
    const members = Array.isArray(apis)
      ? apis.map((api) => (isObject(api) ? api.name : api)).filter((api): api is string => typeof api === 'string')
      : [];
    return typeof name === 'string' && name.trim() && members.length > 0
      ? [{ name: name.trim(), apis: members.map(shortName) }]
      : [];
  });
}

const GROUP_PREFIX = 'Group: ';
const GROUP_COMMENT = /^\s*Group: [^—]*(—\s*)?/;

/**
 * The API file with its APIs in group order, each grouped API's comment starting with its group
 * ("Group: Users — the old comment"); APIs in no group keep their place after the groups.
 */
export function applyApiGroups(text: string, groups: readonly ApiGroup[]): { text: string; grouped: number } {
  const file = readApiFile(text);
  const groupOf = new Map<string, string>();
  for (const group of groups) for (const api of group.apis) if (!groupOf.has(api)) groupOf.set(api, group.name);
  const order = groups.map((group) => group.name);
  const rank = (api: ApiFunction) => {
    const group = groupOf.get(api.name);
    return group === undefined ? order.length : order.indexOf(group);
  };
  const apis = file.apis
    .map((api, index) => ({ api, index }))
    .sort((a, b) => rank(a.api) - rank(b.api) || a.index - b.index)
    .map(({ api }) => {
      const group = groupOf.get(api.name);
      if (group === undefined) return api;
      const rest = (api.comment ?? '').replace(GROUP_COMMENT, '').trim();
      return { ...api, comment: `${GROUP_PREFIX}${group}${rest ? ` — ${rest}` : ''}` };
    });
  return { text: writeApiFile({ ...file, apis }), grouped: apis.filter((api) => groupOf.has(api.name)).length };
}

/** The group an API's comment names, if any. */
export function groupOfComment(comment: string | undefined): string | undefined {
  const match = comment?.match(/^\s*Group: ([^—]+)/);
  return match ? match[1].trim() : undefined;
}

// Estimate ---------------------------------------------------------------------------------------

/** The estimated number of test cases; undefined when the answer holds none. */
export function readEstimate(answer: Record<string, unknown>): number | undefined {
  const data = payload(answer);
  const found = isObject(data)
    ? (data.max_test_cases ?? data.estimate ?? data.estimated_test_cases ?? data.count ?? data.total)
    : data;
  const value = typeof found === 'string' ? Number(found) : found;
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? Math.round(value) : undefined;
}

// Test cases -------------------------------------------------------------------------------------

export interface GeneratedCase {
  name: string;
  steps: string[];
}

function textOf(value: unknown): string {
  return typeof value === 'string' ? value : JSON.stringify(value);
}

/**
 * The step lines of one case given as data rather than steps: call the API (with its arguments,
 * or with the JSON body), then check the status and, when given, the response JSON.
 */
function caseSteps(apiName: string, entry: Record<string, unknown>): string[] {
  const args = (Array.isArray(entry.arguments) ? entry.arguments : Array.isArray(entry.args) ? entry.args : []).map(
    textOf,
  );
  const call =
    entry.body !== undefined
      ? buildStep('call_api_with_json', [{ value: apiName, args }, textOf(entry.body)])
      : buildStep('call_api', [{ value: apiName, args }]);
  const lines = [writeStepLine(call)];
  const status = entry.expected_status ?? entry.status;
  if (typeof status === 'number' || (typeof status === 'string' && /^\d+$/.test(status))) {
    lines.push(
      writeStepLine(buildStep('verify_http_response_status', [variableRef('apiResponse'), 'equals', String(status)])),
    );
  }
  if (entry.expected_json !== undefined) {
    lines.push(
      writeStepLine(
        buildStep('verify_http_response_json', [variableRef('apiResponse'), 'contains', textOf(entry.expected_json)]),
      ),
    );
  }
  return lines;
}

/**
 * The test cases of an answer for one API: `test_cases` (each with step lines, or with the call's
 * arguments or body and the expected status), or plain `steps` as one case.
 */
export function readGeneratedCases(answer: Record<string, unknown>, apiName: string): GeneratedCase[] {
  const data = payload(answer);
  const list = isObject(data) ? (data.test_cases ?? data.testCases ?? data.cases) : undefined;
  if (!Array.isArray(list)) {
    const { summary, steps } = generatedSteps(answer);
    return steps.length > 0 ? [{ name: summary || apiName, steps }] : [];
  }
  return list.filter(isObject).flatMap((entry, index) => {
    const name = String(entry.name ?? entry.title ?? entry.description ?? `${apiName} case ${index + 1}`).trim();
    const given = generatedSteps({ data: { steps: entry.steps ?? entry.test_steps ?? [] } }).steps;
    const asData = ['arguments', 'args', 'body', 'expected_status', 'status'].some((key) => entry[key] !== undefined);
    const steps = given.length > 0 ? given : asData ? caseSteps(apiName, entry) : [];
    return steps.length > 0 ? [{ name: name.replace(/\s+/g, ' '), steps }] : [];
  });
}

/** The API test case with each case added after its steps: a comment naming it, then its steps. */
export function addGeneratedCases(text: string, cases: readonly GeneratedCase[]): string {
  const file = readTestCase(text, { testCaseType: 'api' });
  for (const entry of cases) {
    file.steps.push(buildComment(entry.name));
    for (const line of entry.steps) file.steps.push(readStepLine(line, { testCaseType: 'api' }));
  }
  return writeTestCase(file, { testCaseType: 'api' });
}

/** The APIs of an API file (path relative to the project) under their qualified names. */
export function namedApisOf(relativeFile: string, text: string): NamedApi[] {
  const prefix = qualifiedPathOf(relativeFile, API_FOLDER, [API_SUFFIX]);
  return readApiFile(text)
    .apis.filter((api) => api.unreadBody === undefined)
    .map((api) => ({ qualifiedName: `${prefix}${QUALIFIED_NAME_SEPARATOR}${api.name}`, api }));
}
