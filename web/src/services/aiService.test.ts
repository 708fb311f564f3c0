import { afterEach, describe, expect, it } from 'vitest';
import { WebSocket, WebSocketServer } from 'ws';
import {
  AI_CANCELLED,
  AI_CONNECT_FAILURE,
  AI_PATHS,
  aiAddress,
  chunkText,
  runAiExchange,
  type AiSocket,
} from './aiService';

// A stand-in AI service on 127.0.0.1: `script` decides what it does once it has the request.
type Script = (socket: WebSocket, received: unknown[]) => void;

const servers: WebSocketServer[] = [];
afterEach(async () => {
  await Promise.all(servers.splice(0).map((server) => new Promise((done) => server.close(done))));
});

async function fakeService(script: Script) {
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  servers.push(server);
  await new Promise((ready) => server.once('listening', ready));
  const paths: string[] = [];
  const received: unknown[] = [];
  server.on('connection', (socket, request) => {
    paths.push(request.url ?? '');
    socket.on('message', (data) => {
      const message = JSON.parse(String(data));
      received.push(message);
      if ((message as { last_chunk?: boolean }).last_chunk) script(socket, received);
    });
  });
  const port = (server.address() as { port: number }).port;
  return { base: `ws://127.0.0.1:${port}/`, paths, received };
}

const connect = (url: string) => new WebSocket(url) as unknown as AiSocket;

describe('AI service exchange', () => {
  it('sends the token, then every chunk; skips pings, hands on each message and ends at the last chunk', async () => {
    const service = await fakeService((socket) => {
      socket.send(JSON.stringify({ message: 'ping' }));
      socket.send(JSON.stringify({ progress: 50 }));
      socket.send('');
      socket.send(JSON.stringify({ last_chunk: true, data: { steps: ['Open page'] } }));
      socket.send(JSON.stringify({ after: 'the end' }));
    });
    const seen: unknown[] = [];
    const answer = await runAiExchange({
      baseUrl: service.base,
      path: AI_PATHS.testDescriptionFromSpec,
      token: 'tok-1',
      chunks: ['part one', 'part two', { image: 'b64' }],
      onMessage: (message) => seen.push(message),
      connect,
    });
    expect(service.received).toEqual([
      { token: 'tok-1' },
      { last_chunk: false, data: 'part one' },
      { last_chunk: false, data: 'part two' },
      { last_chunk: true, data: { image: 'b64' } },
    ]);
    expect(service.paths).toEqual(['/api/v1/ws/generate_test_description_from_spec']);
    expect(seen).toEqual([{ progress: 50 }, {}, { last_chunk: true, data: { steps: ['Open page'] } }]);
    expect(answer).toEqual({ last_chunk: true, data: { steps: ['Open page'] } });
  });

  it('gives the failure answer when the server cannot be reached or closes before answering', async () => {
    const refused = await runAiExchange({
      baseUrl: 'ws://127.0.0.1:1/',
      path: AI_PATHS.analyzeSite,
      token: 't',
      chunks: ['x'],
      connect,
    });
    expect(refused).toEqual(AI_CONNECT_FAILURE);

    const closing = await fakeService((socket) => socket.close());
    const closed = await runAiExchange({
      baseUrl: closing.base,
      path: AI_PATHS.analyzePage,
      token: 't',
      chunks: ['x'],
      connect,
    });
    expect(closed).toEqual({ sucess: false, message: 'Could not connect to AI server.' });
  });

  it('a close after some messages but without the last chunk is a failure too, not a hang', async () => {
    const service = await fakeService((socket) => {
      socket.send(JSON.stringify({ progress: 10 }));
      socket.close();
    });
    const answer = await runAiExchange({
      baseUrl: service.base,
      path: AI_PATHS.apiGroups,
      token: 't',
      chunks: ['x'],
      connect,
    });
    expect(answer.sucess).toBe(false);
  });

  it('a cancel closes the connection at once and answers cancelled, even while the service is silent', async () => {
    let closed!: () => void;
    const serverSawClose = new Promise<void>((done) => (closed = done));
    const service = await fakeService((socket) => {
      socket.send(JSON.stringify({ progress: 10 }));
      socket.on('close', () => closed());
    });
    const stop = new AbortController();
    const answer = runAiExchange({
      baseUrl: service.base,
      path: AI_PATHS.invalidTypeCases,
      token: 't',
      chunks: ['x'],
      onMessage: () => stop.abort(),
      signal: stop.signal,
      connect,
    });
    expect(await answer).toEqual(AI_CANCELLED);
    await serverSawClose;
    const before = new AbortController();
    before.abort();
    expect(
      await runAiExchange({
        baseUrl: service.base,
        path: AI_PATHS.apiGroups,
        token: 't',
        chunks: [],
        signal: before.signal,
        connect,
      }),
    ).toEqual(AI_CANCELLED);
    expect(service.paths).toEqual(['/api/v1/ws/generate_invalid_type_tc']);
  });

  it('resolves the paths against the configured address, the one relative path under its folder', () => {
    expect(aiAddress('wss://ai.example.test/core/', AI_PATHS.testStepsFromImages)).toBe(
      'wss://ai.example.test/core/api/v1/ws/generate_test_step_from_images',
    );
    expect(aiAddress('wss://ai.example.test/core/', AI_PATHS.analyzeSite)).toBe(
      'wss://ai.example.test/api/v1/ws/analyze_site',
    );
    expect(Object.keys(AI_PATHS)).toHaveLength(12);
    expect(chunkText('abcdefg', 3)).toEqual(['abc', 'def', 'g']);
    expect(chunkText('', 3)).toEqual(['']);
  });
});
