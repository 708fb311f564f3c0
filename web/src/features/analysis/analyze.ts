// One analysis by the AI service: the request, the exchange with its progress, the AI log.
import { checkedAnswer, type AiMessage, type AiPath } from '../../services/aiService';
import type { AnalysisHost } from './host';

/** A web address the service can open: http or https, the scheme added when left out. */
export function siteAddress(input: string): string {
  const trimmed = input.trim();
  if (trimmed === '') throw new Error('Give the address of the page to analyse.');
  const withScheme = /^[a-z][a-z0-9+.-]*:/i.test(trimmed) ? trimmed : `https://${trimmed}`;
  let url: URL;
  try {
    url = new URL(withScheme);
  } catch {
    throw new Error(`“${trimmed}” is not a web address.`);
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:')
    throw new Error('Only http and https addresses can be analysed.');
  return url.toString();
}

/** Asks the service; rejects with the text to show, resolves with the answer after logging the stage. */
export async function analyze(
  host: AnalysisHost,
  path: AiPath,
  stage: string,
  request: Record<string, unknown> & { project_id: string },
  onMessage?: () => void,
): Promise<AiMessage> {
  const answer = checkedAnswer(await host.askAi(path, request, onMessage));
  const credits = typeof answer.credits === 'number' ? answer.credits : 0;
  void host.createAiLog(request.project_id, stage, credits).catch(() => undefined);
  return answer;
}
