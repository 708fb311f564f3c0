// The agent session reader of the back end: a snapshot of one test session from the agent's
// own database, decoded once here.
import { readAgentSnapshot, type AgentSnapshot } from '../formats/recorder';
import { BackendError } from './errors';
import { request } from './request';

/** How many action rows a snapshot reads at most while a session is followed. */
export const SNAPSHOT_STEPS_LIMIT = 200;

export async function sessionSnapshot(
  testSessionId: string,
  stepsLimit = SNAPSHOT_STEPS_LIMIT,
): Promise<AgentSnapshot> {
  const command = 'get_kestrafin_session_snapshot';
  const reply = await request(command, { testSessionId, stepsLimit });
  try {
    return readAgentSnapshot(reply);
  } catch (error) {
    throw new BackendError(error instanceof Error ? error.message : String(error), -1, command);
  }
}
