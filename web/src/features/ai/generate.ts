// One AI generation: the request, the exchange, the AI log, and the result landing in the
// editor as an unsaved change the user reviews.
import { addGeneratedApis, addGeneratedSteps, generatedApis, generatedSteps } from '../../formats/aiResults';
import { TRACKED_EVENTS, type TrackedEvent } from '../../formats/analytics';
import type { TestCaseType } from '../../formats/steps';
import { checkedAnswer, type AiMessage, type AiPath } from '../../services/aiService';
import type { AiTask } from './tasks';

export interface GenerationHost {
  askAi(path: AiPath, request: Record<string, unknown>, onMessage?: (message: AiMessage) => void): Promise<AiMessage>;
  imageToBase64(url: string): Promise<string>;
  createAiLog(projectId: string, stage: string, credits: number): Promise<void>;
  track(event: TrackedEvent, properties?: Record<string, unknown>): void;
  /** The editor's current text of the file; undefined when it has none open. */
  currentText(path: string): string | undefined;
  /** Puts the new text in the editor as an unsaved change. */
  propose(path: string, text: string): void;
}

export interface GenerationInput {
  task: AiTask;
  text: string;
  path: string;
  projectId: string;
  testCaseType: TestCaseType;
  /** The file's text as last read, for an editor that holds no text of its own. */
  fileText: string;
  onMessage?: () => void;
}

/** Runs the generation; resolves with what was added, rejects with the text to show. */
export async function generate(host: GenerationHost, input: GenerationInput): Promise<string> {
  const { task, text, path, projectId, testCaseType } = input;
  host.track(TRACKED_EVENTS.generateAutomation, { task: task.id });
  if (text.trim() === '')
    throw new Error(task.input === 'images' ? 'Give at least one image address.' : 'Describe what to generate first.');
  const request: Record<string, unknown> = { project_id: projectId, test_case_type: testCaseType };
  if (task.input === 'images') {
    const urls = text
      .split(/\r?\n/)
      .map((line) => line.trim())
      .filter((line) => line !== '');
    request.images = await Promise.all(urls.map((url) => host.imageToBase64(url)));
  } else {
    request.input = text;
  }
  const answer = checkedAnswer(await host.askAi(task.path, request, input.onMessage));
  const credits = typeof answer.credits === 'number' ? answer.credits : 0;
  void host.createAiLog(projectId, task.stage, credits).catch(() => undefined);
  const current = host.currentText(path) ?? input.fileText;
  if (task.lands === 'apis') {
    const apis = generatedApis(answer);
    if (apis.length === 0) throw new Error('The AI service returned no APIs.');
    host.propose(path, addGeneratedApis(current, apis));
    return `${apis.length} API${apis.length === 1 ? '' : 's'} added — review and save.`;
  }
  const steps = generatedSteps(answer);
  if (steps.steps.length === 0) throw new Error('The AI service returned no steps.');
  host.propose(path, addGeneratedSteps(current, steps, testCaseType));
  return `${steps.steps.length} step${steps.steps.length === 1 ? '' : 's'} added — review and save.`;
}
