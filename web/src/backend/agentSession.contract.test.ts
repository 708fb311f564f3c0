// The session snapshot wrapper against the real back end reading an agent database made with
// sqlite3 in the driver's own data folder.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { setTransport } from '../shell/transport';
import { HeadlessTransport, headlessAvailable } from '../test/headless';
import { sessionSnapshot } from './agentSession';
import { BackendError } from './errors';

describe.skipIf(!headlessAvailable())('the agent session snapshot against kestrafin-headless', () => {
  let driver: HeadlessTransport;
  beforeAll(() => {
    driver = new HeadlessTransport();
  });
  afterAll(() => driver.close());
  beforeEach(() => setTransport(driver));

  it('fails with the database path while the agent has written nothing', async () => {
    const failure = sessionSnapshot('s-1').catch((error: unknown) => error);
    await expect(failure).resolves.toBeInstanceOf(BackendError);
    expect(String(((await failure) as Error).message)).toMatch(/^Kestrafin DB not found at .*kestrafin\.db$/);
  });

  it('decodes the steps, the failed validation and its closing failure row', async () => {
    const folder = join(driver.home, 'data', 'kestrafin', 'kestrafin', 'data');
    mkdirSync(folder, { recursive: true });
    execFileSync('sqlite3', [
      join(folder, 'kestrafin.db'),
      'CREATE TABLE BrowserSession (id TEXT, test_session_id TEXT);' +
        'CREATE TABLE AgentStep (id TEXT, browser_session_id TEXT, step_number INTEGER, type TEXT, thinking TEXT,' +
        ' evaluation_previous_goal TEXT, created_at TEXT);' +
        'CREATE TABLE AgentStepAction (agent_step_id TEXT, action TEXT, created_at TEXT);' +
        'CREATE TABLE AgentStepValidation (agent_step_id TEXT, status TEXT, actual_result TEXT, created_at TEXT);' +
        "INSERT INTO BrowserSession VALUES ('b', 's-2');" +
        "INSERT INTO AgentStep VALUES ('a', 'b', 1, 'action', 'look', 'Verdict: Failure', '2026-01-01');" +
        "INSERT INTO AgentStepAction VALUES ('a', 'Opened the cart', '2026-01-01T00:00:01');" +
        "INSERT INTO AgentStepValidation VALUES ('a', 'error', 'The cart is empty', '2026-01-01T00:00:02');",
    ]);
    const snapshot = await sessionSnapshot('s-2');
    expect(snapshot).toMatchObject({
      status: 'failed',
      failureReason: 'The cart is empty',
      lastEvaluation: 'Verdict: Failure',
      testSessionStatus: 'error',
    });
    expect(snapshot.steps.map((step) => [step.stepNumber, step.summary, step.status, step.failureMessage])).toEqual([
      [1, 'Opened the cart', null, 'The cart is empty'],
      [0, null, 'fail', 'The cart is empty'],
    ]);
  });
});
