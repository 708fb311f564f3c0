// What the AI service's answers become in the project's files: step lines added to a test case,
// APIs added to an API file. The user reviews the change in the editor before saving it.
import { readApiFile, readStepLine, readTestCase, writeApiFile, writeTestCase } from './steps';
import type { ApiFunction, TestCaseType } from './steps';

export const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The answer's payload: its `data` (parsed when it is JSON text), else the answer itself. */
export function payload(answer: Record<string, unknown>): unknown {
  const data = 'data' in answer ? answer.data : answer;
  if (typeof data === 'string') {
    try {
      return JSON.parse(data);
    } catch {
      return data;
    }
  }
  return data;
}

/** Step lines of a text or list; a step given with line breaks becomes one line each (a step is one line). */
export function lines(value: unknown): string[] {
  if (typeof value === 'string') return value.split(/\r?\n/);
  if (Array.isArray(value)) {
    return value.flatMap((entry) =>
      typeof entry === 'string' ? lines(entry) : isObject(entry) ? lines(entry.step ?? entry.text ?? '') : [],
    );
  }
  return [];
}

export interface GeneratedSteps {
  summary: string;
  steps: string[];
}

/** The step lines (and a summary, when given) of a generation answer. */
export function generatedSteps(answer: Record<string, unknown>): GeneratedSteps {
  const data = payload(answer);
  const found = isObject(data) ? (data.steps ?? data.test_steps ?? data.testSteps) : data;
  const summaryOf = isObject(data) ? (data.summary ?? data.description ?? data.title) : undefined;
  return {
    summary: typeof summaryOf === 'string' ? summaryOf.trim() : '',
    steps: lines(found)
      .map((line) => line.trim())
      .filter((line) => line !== ''),
  };
}

/**
 * The test case with the generated steps added after its own; its summary is taken only when
 * it had none. Lines the step language cannot read stay in as they are, marked by the editor.
 */
export function addGeneratedSteps(text: string, generated: GeneratedSteps, testCaseType: TestCaseType): string {
  const file = readTestCase(text, { testCaseType });
  if (generated.summary && file.metadata.summary.trim() === '') file.metadata.summary = generated.summary;
  for (const line of generated.steps) file.steps.push(readStepLine(line, { testCaseType }));
  return writeTestCase(file, { testCaseType });
}

/** The APIs of a generation answer, as the API file keeps them. */
export function generatedApis(answer: Record<string, unknown>): ApiFunction[] {
  const data = payload(answer);
  const list = isObject(data) ? (data.apis ?? data.api_list) : data;
  if (!Array.isArray(list)) return [];
  return list.filter(isObject).flatMap((entry, index) => {
    const definition = isObject(entry.definition) ? entry.definition : entry;
    const name = typeof entry.name === 'string' && entry.name.trim() ? entry.name.trim() : `generated_api_${index + 1}`;
    return [
      {
        name: name.replace(/[^A-Za-z0-9_]+/g, '_'),
        params: [],
        definition: {
          method: String(definition.method ?? 'GET').toUpperCase(),
          baseUrl: String(definition.baseUrl ?? definition.base_url ?? ''),
          path: String(definition.path ?? ''),
          request: definition.request ?? {},
          responses: definition.responses ?? {},
          argumnets: definition.argumnets ?? definition.arguments ?? [],
          api_docs: definition.api_docs ?? '',
          valid_body: definition.valid_body ?? {},
        },
      },
    ];
  });
}

/** The API file with the generated APIs added; a name already taken gets "_2", "_3"... */
export function addGeneratedApis(text: string, apis: readonly ApiFunction[]): string {
  const file = readApiFile(text);
  const taken = new Set(file.apis.map((api) => api.name));
  for (const api of apis) {
    let name = api.name;
    for (let n = 2; taken.has(name); n += 1) name = `${api.name}_${n}`;
    taken.add(name);
    file.apis.push({ ...api, name });
  }
  return writeApiFile(file);
}
