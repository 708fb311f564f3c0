// A stand-in AI service on 127.0.0.1 for the end-to-end tests: it takes the token and the
// chunked request, sends a keep-alive, one progress message and the final answer: invalid-type
// cases for the API asked about on that path, steps from a description on every other (test
// cases for an issue of the issue tracker).
// Every message it receives is appended to the log file named by the second argument.
// Usage: node ai_service.mjs <folder holding node_modules/ws> <log file>
import { appendFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(`${process.argv[2]}/package.json`);
const { WebSocketServer } = require('ws');
const log = process.argv[3];

// Steps from a description; test cases when the description is an issue of the issue tracker.
function stepsAnswer(asked) {
  const steps = ['--Open URL-- [[https://shop.test]]', `# asked: ${asked.input}`, '--Verify page title-- equals [[Shop]]'];
  if (asked.source !== 'jira') return { summary: 'Generated', steps };
  return {
    test_cases: [
      { title: 'Pays by card', steps, manual_steps: [{ action: 'Pay', expected: 'Paid' }] },
      { title: 'Refuses an expired card', steps: steps.slice(0, 1) },
    ],
  };
}
const answers = {
  '/api/v1/ws/generate_invalid_type_tc': (asked) => ({
    test_cases: asked.apis.flatMap((api) => [
      {
        name: `${api.name} with a text id`,
        arguments: ['abc'],
        expected_status: 400,
      },
      {
        name: `${api.name} with a negative id`,
        arguments: ['-1'],
        expected_status: 404,
      },
    ]),
  }),
};

const server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
server.on('listening', () => console.log(JSON.stringify({ port: server.address().port })));
server.on('connection', (socket, request) => {
  let request_text = '';
  socket.on('message', (data) => {
    const message = JSON.parse(String(data));
    appendFileSync(log, `${JSON.stringify({ path: request.url, message })}\n`);
    if (!('last_chunk' in message)) return;
    request_text += message.data;
    if (!message.last_chunk) return;
    const asked = JSON.parse(request_text);
    socket.send(JSON.stringify({ message: 'ping' }));
    socket.send(JSON.stringify({ progress: 'planning' }));
    socket.send(
      JSON.stringify({
        last_chunk: true,
        credits: 1,
        data: (answers[request.url] ?? stepsAnswer)(asked),
      }),
    );
  });
});
process.on('SIGTERM', () => server.close(() => process.exit(0)));
