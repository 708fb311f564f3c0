// The AI service's WebSocket exchange: the access token first, then the request in chunks; the
// service answers with any number of messages, the one flagged `last_chunk` being the answer.

export const AI_PATHS = {
  testDescriptionFromSpec: '/api/v1/ws/generate_test_description_from_spec',
  // The service serves this one relative to the configured address (no leading "/").
  testStepsFromImages: 'api/v1/ws/generate_test_step_from_images',
  apiFromUserDoc: '/api/v1/ws/generate_api_from_user_doc',
  apiTests: '/api/v1/ws/generate_api_test_db',
  apiGroups: '/api/v1/ws/generate_api_groups',
  preProcessingApi: '/api/v1/ws/pre_processing_api',
  responseSchemaValidation: '/api/v1/ws/generate_syntax_response_schema_val',
  invalidTypeCases: '/api/v1/ws/generate_invalid_type_tc',
  queryHeaderCases: '/api/v1/ws/generate_qp_header_tc',
  estimateTestCases: '/api/v1/ws/estimate_max_test_cases',
  analyzeSite: '/api/v1/ws/analyze_site',
  analyzePage: '/api/v1/ws/analyze_page',
} as const;

export type AiPath = (typeof AI_PATHS)[keyof typeof AI_PATHS];

/** What the caller gets when the service cannot be reached (the key is spelled so by the service's clients). */
export const AI_CONNECT_FAILURE = Object.freeze({ sucess: false, message: 'Could not connect to AI server.' });

export const AI_CUT_SHORT = Object.freeze({
  sucess: false,
  message: 'The AI server closed the connection before its answer was complete.',
});

/** What the caller gets when it stopped the exchange itself. */
export const AI_CANCELLED = Object.freeze({ sucess: false, cancelled: true, message: 'Cancelled.' });

export type AiMessage = Record<string, unknown>;

/** The part of a WebSocket the exchange uses: the page's own, or `ws` in tests. */
export interface AiSocket {
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onclose: ((event: unknown) => void) | null;
  send(text: string): void;
  close(): void;
}

export type AiSocketFactory = (url: string) => AiSocket;

export interface AiExchange {
  /** `aiWebSockerUrl` of the configuration. */
  baseUrl: string;
  path: AiPath;
  token: string;
  /** The request, one message per chunk, in order. */
  chunks: unknown[];
  /** Each message other than the keep-alive, the final one included. */
  onMessage?: (message: AiMessage) => void;
  /** Stops the exchange: the connection is closed and the caller gets the cancelled answer. */
  signal?: AbortSignal;
  connect?: AiSocketFactory;
}

export function aiAddress(baseUrl: string, path: string): string {
  return new URL(path, baseUrl).toString();
}

/** Cuts a long text into chunks the service takes one message at a time. */
export function chunkText(text: string, size = 32_000): string[] {
  if (text.length <= size) return [text];
  const chunks: string[] = [];
  for (let start = 0; start < text.length; start += size) chunks.push(text.slice(start, start + size));
  return chunks;
}

function readMessage(data: unknown): AiMessage {
  const text =
    typeof data === 'string' ? data : data instanceof ArrayBuffer ? new TextDecoder().decode(data) : String(data ?? '');
  if (text.trim() === '') return {};
  try {
    const parsed: unknown = JSON.parse(text);
    return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)
      ? (parsed as AiMessage)
      : { data: parsed };
  } catch {
    return { message: text };
  }
}

const browserSocket: AiSocketFactory = (url) => new WebSocket(url) as unknown as AiSocket;

/**
 * Runs one exchange; resolves with the final answer, or with the failure answer when the
 * connection fails or closes first. Never rejects.
 */
export function runAiExchange(exchange: AiExchange): Promise<AiMessage> {
  return new Promise((resolve) => {
    let settled = false;
    let received = 0;
    const finish = (answer: AiMessage) => {
      if (settled) return;
      settled = true;
      try {
        socket?.close();
      } catch {
        // already closed
      }
      resolve(answer);
    };
    let socket: AiSocket | null = null;
    if (exchange.signal?.aborted) {
      resolve({ ...AI_CANCELLED });
      return;
    }
    exchange.signal?.addEventListener('abort', () => finish({ ...AI_CANCELLED }), { once: true });
    try {
      socket = (exchange.connect ?? browserSocket)(aiAddress(exchange.baseUrl, exchange.path));
    } catch {
      resolve({ ...AI_CONNECT_FAILURE });
      return;
    }
    socket.onopen = () => {
      socket?.send(JSON.stringify({ token: exchange.token }));
      const chunks = exchange.chunks.length > 0 ? exchange.chunks : [''];
      chunks.forEach((data, index) => {
        socket?.send(JSON.stringify({ last_chunk: index === chunks.length - 1, data }));
      });
    };
    socket.onmessage = (event) => {
      if (settled) return;
      const message = readMessage(event.data);
      if (message.message === 'ping') return;
      received += 1;
      exchange.onMessage?.(message);
      if (message.last_chunk === true) finish(message);
    };
    socket.onerror = () => finish({ ...AI_CONNECT_FAILURE });
    socket.onclose = () => finish(received === 0 ? { ...AI_CONNECT_FAILURE } : { ...AI_CUT_SHORT });
  });
}

/** True for the service's failure answers (its own and ours). */
export function isAiFailure(answer: AiMessage): boolean {
  return answer.sucess === false || answer.success === false;
}

/** The answer itself, or an error carrying the service's own failure text. */
export function checkedAnswer(answer: AiMessage): AiMessage {
  if (!isAiFailure(answer)) return answer;
  throw new Error(typeof answer.message === 'string' && answer.message ? answer.message : 'The AI service failed.');
}
