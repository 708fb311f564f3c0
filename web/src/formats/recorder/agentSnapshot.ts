// The agent session's snapshot as the back end reads it from the agent's own database: its
// steps with their latest action and validation, the overall status and why it failed.

export type AgentSessionStatus = 'running' | 'failed' | 'success' | 'cancelled';

export interface AgentStepRow {
  stepNumber: number;
  stepType: string;
  /** What the agent did in the step. */
  summary: string | null;
  /** Set on the closing failure row only. */
  status: string | null;
  failureMessage: string | null;
  thinking: string | null;
  createdAt: string | null;
}

export interface AgentSnapshot {
  steps: AgentStepRow[];
  status: AgentSessionStatus;
  failureReason: string | null;
  lastEvaluation: string | null;
  testSessionStatus: string | null;
}

export class SnapshotFormatError extends Error {}

const STATUSES: readonly string[] = ['running', 'failed', 'success', 'cancelled'];

const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);

/** Reads the reply of `get_kestrafin_session_snapshot`; anything else is a SnapshotFormatError. */
export function readAgentSnapshot(value: unknown): AgentSnapshot {
  if (typeof value !== 'object' || value === null)
    throw new SnapshotFormatError('The session snapshot is not an object.');
  const raw = value as Record<string, unknown>;
  if (!Array.isArray(raw.step_results)) throw new SnapshotFormatError('The session snapshot has no step results.');
  if (typeof raw.status !== 'string' || !STATUSES.includes(raw.status)) {
    throw new SnapshotFormatError(`The session snapshot has an unknown status: ${JSON.stringify(raw.status)}.`);
  }
  const steps = raw.step_results.map((row: unknown): AgentStepRow => {
    const item = (typeof row === 'object' && row !== null ? row : {}) as Record<string, unknown>;
    return {
      stepNumber: typeof item.step_number === 'number' ? item.step_number : 0,
      stepType: textOrNull(item.step_type) ?? '',
      summary: textOrNull(item.summary),
      status: textOrNull(item.status),
      failureMessage: textOrNull(item.failure_message),
      thinking: textOrNull(item.thinking),
      createdAt: textOrNull(item.created_at),
    };
  });
  return {
    steps,
    status: raw.status as AgentSessionStatus,
    failureReason: textOrNull(raw.failure_reason),
    lastEvaluation: textOrNull(raw.last_evaluation_previous_goal),
    testSessionStatus: textOrNull(raw.test_session_status),
  };
}
