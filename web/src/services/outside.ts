// The outside services as the features use them: the web service's calls and the AI service,
// with the configured addresses and the stored sign-in.
import * as account from '../backend/account';
import { AI_CANCELLED, AI_CONNECT_FAILURE, chunkText, runAiExchange, type AiMessage, type AiPath } from './aiService';
import { interfaceConfig } from './config';
import { webService } from './productService';
import { serviceCalls } from './serviceCalls';
import type { TokenRecord } from './webService';

export const service = serviceCalls(webService);

/** Sends `request` to one of the AI service's paths; resolves with its final answer or the failure answer. */
export async function askAi(
  path: AiPath,
  request: Record<string, unknown>,
  onMessage?: (message: AiMessage) => void,
  signal?: AbortSignal,
): Promise<AiMessage> {
  const token = (await account.readToken<TokenRecord>().catch(() => null))?.access_token;
  if (signal?.aborted) return { ...AI_CANCELLED };
  if (!token || !interfaceConfig.aiWebSockerUrl) return { ...AI_CONNECT_FAILURE };
  return runAiExchange({
    baseUrl: interfaceConfig.aiWebSockerUrl,
    path,
    token,
    chunks: chunkText(JSON.stringify(request)),
    onMessage,
    signal,
  });
}
