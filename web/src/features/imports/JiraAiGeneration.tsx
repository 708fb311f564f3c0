// Test cases written by the AI service from an issue of the organisation's issue tracker: the
// connection and issue are read through the web service, the chosen attachments go with the
// issue's text, and the generated test cases are listed for review; nothing is written until
// the user saves the ones they keep.
import { useEffect, useState } from 'react';
import { TRACKED_EVENTS, type TrackedEvent } from '../../formats/analytics';
import {
  generatedCases,
  generatedTestCase,
  generationRequest,
  isImageAttachment,
  issueKeyOf,
  readAttachments,
  readTrackerIssue,
  trackerConnections,
  type TrackerConnection,
  type TrackerIssueData,
} from '../../formats/jiraAi';
import type { TestCaseFile, TestCaseType } from '../../formats/steps';
import { AI_PATHS, checkedAnswer, type AiMessage, type AiPath } from '../../services/aiService';
import { notify } from '../../ui';
import { workspaceStore, type WorkspaceContext } from '../workspace';
import type { ImportHost } from './host';
import { ImportError, ImportStatus } from './Outcome';
import { useAction } from './useAction';
import { writeImportedCases } from './writeCases';
import './imports.css';

export interface JiraAiHost extends Pick<ImportHost, 'exists' | 'writeText' | 'createFolder'> {
  trackerConnections(): Promise<Record<string, unknown>[]>;
  trackerIssue(request: Record<string, unknown>): Promise<unknown>;
  trackerAttachments(request: Record<string, unknown>): Promise<unknown>;
  askAi(path: AiPath, request: Record<string, unknown>, onMessage?: (message: AiMessage) => void): Promise<AiMessage>;
  createAiLog(projectId: string, stage: string, credits: number): Promise<void>;
  track(event: TrackedEvent, properties?: Record<string, unknown>): void;
}

/** The stage named in the AI log for this generation. */
export const JIRA_AI_STAGE = 'jira_test_cases';

interface Reviewed {
  file: TestCaseFile;
  /** The step lines as the service wrote them. */
  lines: string[];
  keep: boolean;
}

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? '' : 's'}`;

export function JiraAiGeneration({ project, openFile, host }: WorkspaceContext & { host: JiraAiHost }) {
  const [connections, setConnections] = useState<TrackerConnection[] | null>(null);
  const [connectionId, setConnectionId] = useState('');
  const [issueText, setIssueText] = useState('');
  const [testCaseType, setTestCaseType] = useState<TestCaseType>('web');
  const [folder, setFolder] = useState('jira-ai');
  const [issue, setIssue] = useState<TrackerIssueData | null>(null);
  const [attachments, setAttachments] = useState<Record<string, boolean>>({});
  const [results, setResults] = useState<Reviewed[]>([]);
  const [savedType, setSavedType] = useState<TestCaseType>('web');
  const { busy, error, status, setStatus, run } = useAction();
  const connection = connections?.find((entry) => entry.id === connectionId);

  useEffect(() => {
    void run(async () => {
      setStatus('Reading the issue tracker connections…');
      const found = trackerConnections(await host.trackerConnections());
      setConnections(found);
      setConnectionId(found[0]?.id ?? '');
      setStatus('');
      if (found.length === 0)
        throw new Error('No issue tracker is connected to your organisation. Connect one in the Kestrafin web app.');
    });
    // Once, when the view opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const readIssue = () =>
    run(async () => {
      const key = issueKeyOf(issueText);
      if (!key) throw new Error('Give an issue key such as QA-12, or the issue’s address.');
      setIssue(null);
      setResults([]);
      setStatus(`Reading ${key}…`);
      const found = readTrackerIssue(await host.trackerIssue({ connection_id: connectionId, issue_key: key }), key);
      setIssue(found);
      setAttachments(Object.fromEntries(found.attachments.map((entry) => [entry.id, isImageAttachment(entry)])));
      setStatus('');
    });

  const generate = (current: TrackerIssueData) =>
    run(async () => {
      host.track(TRACKED_EVENTS.generateAutomation, { source: 'jira' });
      setResults([]);
      const chosen = current.attachments.filter((entry) => attachments[entry.id]).map((entry) => entry.id);
      let images: ReturnType<typeof readAttachments> = [];
      if (chosen.length > 0) {
        setStatus(`Reading ${plural(chosen.length, 'attachment')}…`);
        const request = { connection_id: connectionId, issue_key: current.key, attachment_ids: chosen };
        images = readAttachments(await host.trackerAttachments(request));
      }
      setStatus('Generating test cases…');
      let received = 0;
      const answer = checkedAnswer(
        await host.askAi(
          AI_PATHS.testDescriptionFromSpec,
          generationRequest(project.project_uniq_id, testCaseType, current, images),
          () => {
            received += 1;
            setStatus(`Generating test cases… (${plural(received, 'update')} received)`);
          },
        ),
      );
      const credits = typeof answer.credits === 'number' ? answer.credits : 0;
      void host.createAiLog(project.project_uniq_id, JIRA_AI_STAGE, credits).catch(() => undefined);
      const cases = generatedCases(answer, current);
      if (cases.length === 0) throw new Error('The AI service returned no test cases.');
      const requestId = typeof answer.request_id === 'string' ? answer.request_id : '';
      setSavedType(testCaseType);
      setResults(
        cases.map((entry) => ({
          file: generatedTestCase(entry, current, testCaseType, connection?.site ?? '', requestId),
          lines: entry.steps,
          keep: true,
        })),
      );
      setStatus(`Generated ${plural(cases.length, 'test case')} — review them, then save the ones to keep.`);
    });

  const save = (current: TrackerIssueData) =>
    run(async () => {
      const kept = results.filter((entry) => entry.keep);
      host.track(TRACKED_EVENTS.savePagesAndSteps, { source: 'jira' });
      const written = await writeImportedCases(
        host,
        project.path,
        folder,
        savedType,
        kept.map((entry) => ({ id: current.key, file: entry.file })),
      );
      setResults([]);
      setStatus(`Saved ${plural(written.length, 'test case')} into test/${folder}.`);
      workspaceStore.getState().folderChanged();
      notify(`Saved ${plural(written.length, 'test case')} generated from ${current.key}.`, 'info');
      if (written[0]) openFile(written[0]);
    });

  const review = (index: number, change: (entry: Reviewed) => Reviewed) =>
    setResults((current) => current.map((entry, at) => (at === index ? change(entry) : entry)));
  const keptCount = results.filter((entry) => entry.keep).length;

  return (
    <div className="import-editor" data-view="jira-ai">
      <h2>Test cases from a Jira issue</h2>
      <div className="import-grid">
        <label>
          Connection
          <select
            name="connection"
            value={connectionId}
            disabled={busy || !connections?.length}
            onChange={(e) => setConnectionId(e.target.value)}
          >
            {connections?.map((entry) => (
              <option key={entry.id} value={entry.id}>
                {entry.name}
              </option>
            ))}
          </select>
        </label>
        <label>
          Issue
          <input
            name="issue"
            value={issueText}
            placeholder="QA-12 or the issue's address"
            onChange={(e) => setIssueText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !busy && connectionId) void readIssue();
            }}
          />
        </label>
        <label>
          Test case type
          <select
            name="testCaseType"
            value={testCaseType}
            onChange={(e) => setTestCaseType(e.target.value as TestCaseType)}
          >
            <option value="web">Web</option>
            <option value="api">API</option>
            <option value="mobile">Mobile</option>
          </select>
        </label>
        <label>
          Into folder (under test)
          <input name="targetFolder" value={folder} onChange={(e) => setFolder(e.target.value)} />
        </label>
      </div>
      <div className="import-actions">
        <button onClick={() => void readIssue()} disabled={busy || !connectionId || issueText.trim() === ''}>
          Read issue
        </button>
        <ImportStatus status={status} />
      </div>
      {issue && (
        <section className="jira-ai-issue" aria-label="Issue">
          <h3>
            {issue.key}: {issue.summary || '(no summary)'}
          </h3>
          <pre className="jira-ai-description">{issue.description.join('\n') || '(no description)'}</pre>
          {issue.attachments.length > 0 && (
            <fieldset className="jira-ai-attachments">
              <legend>Attachments sent with the issue</legend>
              {issue.attachments.map((entry) => (
                <label key={entry.id}>
                  <input
                    type="checkbox"
                    checked={attachments[entry.id] === true}
                    onChange={(e) => setAttachments({ ...attachments, [entry.id]: e.target.checked })}
                  />
                  {entry.filename}
                </label>
              ))}
            </fieldset>
          )}
          <div className="import-actions">
            <button className="primary" data-action="generate" onClick={() => void generate(issue)} disabled={busy}>
              ✦ Generate test cases
            </button>
          </div>
        </section>
      )}
      {issue && results.length > 0 && (
        <section className="jira-ai-results" aria-label="Generated test cases">
          <h3>Generated test cases (not saved)</h3>
          <ul>
            {results.map((entry, index) => (
              <li key={index}>
                <input
                  type="checkbox"
                  aria-label={`Keep test case ${index + 1}`}
                  checked={entry.keep}
                  onChange={(e) => review(index, (current) => ({ ...current, keep: e.target.checked }))}
                />
                <details>
                  <summary>
                    <input
                      aria-label={`Summary of test case ${index + 1}`}
                      value={entry.file.metadata.summary}
                      onClick={(e) => e.stopPropagation()}
                      onKeyDown={(e) => e.stopPropagation()}
                      onChange={(e) =>
                        review(index, (current) => ({
                          ...current,
                          file: { ...current.file, metadata: { ...current.file.metadata, summary: e.target.value } },
                        }))
                      }
                    />
                    <span className="muted">
                      {plural(entry.file.steps.length, 'step')}
                      {entry.file.manualSteps.length > 0
                        ? `, ${plural(entry.file.manualSteps.length, 'manual step')}`
                        : ''}
                    </span>
                  </summary>
                  <ol className="jira-ai-steps">
                    {entry.file.steps.map((step, at) => (
                      <li
                        key={at}
                        className={step.notes.length > 0 ? 'invalid' : undefined}
                        title={step.notes.join(' ') || undefined}
                      >
                        {entry.lines[at]}
                      </li>
                    ))}
                    {entry.file.manualSteps.map((step, at) => (
                      <li key={`m${at}`} className="manual">
                        {step.action}
                        {step.expected ? ` → ${step.expected}` : ''}
                      </li>
                    ))}
                  </ol>
                </details>
              </li>
            ))}
          </ul>
          <div className="import-actions">
            <button
              className="primary"
              data-action="save"
              onClick={() => void save(issue)}
              disabled={busy || keptCount === 0}
            >
              Save {plural(keptCount, 'test case')}
            </button>
            <button onClick={() => setResults([])} disabled={busy}>
              Discard
            </button>
          </div>
        </section>
      )}
      <ImportError error={error} />
    </div>
  );
}
