// The agent session view: start the browser agent at an address, follow its steps, status,
// failure reason and evaluation as the agent records them, stop it, open its report.
import { useState } from 'react';
import './recorder.css';
import { Problems } from './Problems';
import type { AgentSnapshot } from '../../formats/recorder';
import type { AgentSessionStatus } from './agentSession';
import { useRecorder } from './store';

const STATUS_TEXT: Record<AgentSessionStatus, string> = {
  starting: 'Opening the browser…',
  running: 'Running',
  stopping: 'Stopping…',
  ended: 'Ended',
  failed: 'Failed',
};

/** The outcome the agent recorded, once it is more than "running". */
const SESSION_TEXT: Record<AgentSnapshot['status'], string> = {
  running: 'running',
  failed: 'test failed',
  success: 'test passed',
  cancelled: 'test cancelled',
};

export function AgentPanel({
  projectFolder,
  projectId,
  report,
}: {
  projectFolder: string;
  projectId: string;
  /** The address of a session's report, from the runner. */
  report(testSessionId: string): Promise<{ ok: true; output: string } | { ok: false; error: string }>;
}) {
  const session = useRecorder((state) => state.agent);
  const problem = useRecorder((state) => state.problem);
  const actions = useRecorder((state) => state);
  const [url, setUrl] = useState('');
  const [testName, setTestName] = useState('agent-test');
  const [reportText, setReportText] = useState<string | null>(null);
  const busy = session !== null && (session.status === 'running' || session.status === 'stopping');
  const snapshot = session?.snapshot ?? null;
  const steps = snapshot?.steps.filter((step) => step.status !== 'fail') ?? [];

  return (
    <section
      className="agent-session"
      data-screen="agent-session"
      data-status={session?.status ?? 'idle'}
      data-session-status={snapshot?.status ?? ''}
      aria-label="Agent session"
    >
      <header className="recorder-header">
        <h2>Agent session</h2>
        {session && (
          <span className={`recorder-status status-${session.status}`} role="status">
            {STATUS_TEXT[session.status]}
            {snapshot && snapshot.status !== 'running' ? ` · ${SESSION_TEXT[snapshot.status]}` : ''}
          </span>
        )}
      </header>
      {!busy && (
        <form
          className="recorder-start"
          onSubmit={(event) => {
            event.preventDefault();
            setReportText(null);
            void actions.startAgent({
              projectFolder,
              projectId,
              testId: testName.trim() || 'agent-test',
              url: url.trim(),
            });
          }}
        >
          <label>
            Address
            <input
              name="agentUrl"
              value={url}
              placeholder="https://"
              onChange={(event) => setUrl(event.target.value)}
            />
          </label>
          <label>
            Test
            <input name="agentTest" value={testName} onChange={(event) => setTestName(event.target.value)} />
          </label>
          <button type="submit" className="primary agent-start">
            ▶ Start agent
          </button>
        </form>
      )}
      {busy && (
        <div className="recorder-actions" role="toolbar" aria-label="Agent session">
          <button
            type="button"
            className="danger agent-stop"
            disabled={session.status === 'stopping'}
            onClick={() => void actions.stopAgent()}
          >
            ■ Stop
          </button>
        </div>
      )}
      <Problems problem={problem} errors={session?.errors ?? []} />
      {session && (
        <>
          {snapshot?.failureReason && (
            <p className="agent-failure" role="alert">
              {snapshot.failureReason}
            </p>
          )}
          <h3>
            Steps <span className="muted">({steps.length})</span>
          </h3>
          {steps.length === 0 ? (
            <p className="muted recorder-empty">
              {session.waiting ? 'Waiting for the agent’s first step…' : 'No steps yet.'}
            </p>
          ) : (
            <ol className="agent-steps">
              {steps.map((step) => (
                <li key={step.stepNumber} data-step={step.stepNumber}>
                  <span className="agent-step-number">{step.stepNumber}</span>
                  <span className="agent-step-summary">{step.summary ?? step.stepType}</span>
                  {step.failureMessage && <span className="agent-step-failure">{step.failureMessage}</span>}
                  {step.thinking && <span className="muted agent-step-thinking">{step.thinking}</span>}
                </li>
              ))}
            </ol>
          )}
          {snapshot?.lastEvaluation && (
            <p className="agent-evaluation">
              <span className="muted">Evaluation: </span>
              {snapshot.lastEvaluation}
            </p>
          )}
          <p className="muted agent-meta">
            Session {session.testSessionId}
            {session.events.length > 0 ? ` · ${session.events.join(' → ')}` : ''}
          </p>
          {!busy && session.status !== 'starting' && (
            <div className="recorder-actions">
              <button
                type="button"
                className="agent-report"
                onClick={async () => {
                  const answer = await report(session.testSessionId);
                  setReportText(answer.ok ? answer.output : answer.error);
                }}
              >
                Open report
              </button>
              <button type="button" onClick={actions.closeAgent}>
                Close
              </button>
            </div>
          )}
          {reportText && <p className="agent-report-address">{reportText}</p>}
        </>
      )}
    </section>
  );
}
