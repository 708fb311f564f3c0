// One run of an API design helper: the requests (one for all chosen APIs, or one for each), an AI
// log after each answered stage, and the result landing in the open editor as an unsaved change.
import {
  addGeneratedCases,
  apiAiRequest,
  applyApiGroups,
  applyPreparedApis,
  readApiGroups,
  readEstimate,
  readGeneratedCases,
  type GeneratedCase,
  type NamedApi,
} from '../../formats/aiApiResults';
import { TRACKED_EVENTS } from '../../formats/analytics';
import { checkedAnswer, type AiMessage, type AiPath } from '../../services/aiService';
import type { ApiAiTask } from './apiTasks';
import type { GenerationHost } from './generate';

export interface ApiAiHost extends GenerationHost {
  askAi(
    path: AiPath,
    request: Record<string, unknown>,
    onMessage?: (message: AiMessage) => void,
    signal?: AbortSignal,
  ): Promise<AiMessage>;
  /** The project's API files: path relative to the project, and the text (the editor's when open). */
  apiFiles(projectPath: string): Promise<{ file: string; text: string }[]>;
}

export interface ApiRunProgress {
  /** Requests answered so far, of `total`. */
  done: number;
  total: number;
  /** The API asked about now (per-API helpers), else the empty text. */
  current: string;
  /** Messages received for the request under way. */
  received: number;
}

export interface ApiRunInput {
  task: ApiAiTask;
  apis: readonly NamedApi[];
  /** The open file the result lands in. */
  path: string;
  projectId: string;
  fileText: string;
  /** The most test cases asked for each API (per-API helpers). */
  maxCases?: number;
  signal?: AbortSignal;
  onProgress?: (progress: ApiRunProgress) => void;
}

export interface ApiRunResult {
  notice: string;
  /** Whether the open file got a change to review (an estimate changes nothing). */
  landed: boolean;
}

export const CANCELLED_TEXT = 'Cancelled — nothing was changed.';

/** The run was stopped by the user; nothing landed. */
export class AiRunCancelled extends Error {
  constructor() {
    super(CANCELLED_TEXT);
  }
}

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? '' : 's'}`;

/** Runs the helper; resolves with what to tell the user, rejects with the text to show. */
export async function runApiTask(host: ApiAiHost, input: ApiRunInput): Promise<ApiRunResult> {
  const { task, apis, path, projectId } = input;
  host.track(TRACKED_EVENTS.generateAutomation, { task: task.id });
  if (apis.length === 0) throw new Error('Choose at least one API.');
  const total = task.perApi ? apis.length : 1;
  let done = 0;

  const ask = async (request: Record<string, unknown>, current: string): Promise<AiMessage> => {
    let received = 0;
    input.onProgress?.({ done, total, current, received });
    const answer = await host.askAi(
      task.path,
      request,
      () => input.onProgress?.({ done, total, current, received: (received += 1) }),
      input.signal,
    );
    if (answer.cancelled === true || input.signal?.aborted) throw new AiRunCancelled();
    checkedAnswer(answer);
    done += 1;
    const credits = typeof answer.credits === 'number' ? answer.credits : 0;
    void host.createAiLog(projectId, task.stage, credits).catch(() => undefined);
    return answer;
  };
  const current = () => host.currentText(path) ?? input.fileText;

  if (task.lands === 'cases') {
    const cases: GeneratedCase[] = [];
    for (const api of apis) {
      const extra = input.maxCases ? { max_test_cases: input.maxCases } : {};
      const answer = await ask(apiAiRequest(projectId, [api], extra), api.qualifiedName);
      cases.push(...readGeneratedCases(answer, api.qualifiedName));
    }
    if (cases.length === 0) throw new Error('The AI service returned no test cases.');
    host.propose(path, addGeneratedCases(current(), cases));
    return {
      notice: `${plural(cases.length, 'test case')} added for ${plural(apis.length, 'API')} — review and save.`,
      landed: true,
    };
  }

  const answer = await ask(apiAiRequest(projectId, apis), '');
  if (task.lands === 'estimate') {
    const estimate = readEstimate(answer);
    if (estimate === undefined) throw new Error('The AI service returned no estimate.');
    return { notice: `About ${plural(estimate, 'test case')} for ${plural(apis.length, 'API')}.`, landed: false };
  }
  if (task.lands === 'groups') {
    const groups = readApiGroups(answer);
    const { text, grouped } = applyApiGroups(current(), groups);
    if (grouped === 0) throw new Error('The AI service returned no groups for these APIs.');
    host.propose(path, text);
    return {
      notice: `${plural(grouped, 'API')} in ${plural(groups.length, 'group')} — review and save.`,
      landed: true,
    };
  }
  const chosen = apis.map((api) => api.api.name);
  const { text, changed } = applyPreparedApis(current(), answer, chosen);
  if (changed.length === 0) throw new Error('The AI service changed none of the chosen APIs.');
  host.propose(path, text);
  return { notice: `${plural(changed.length, 'API')} prepared — review and save.`, landed: true };
}
