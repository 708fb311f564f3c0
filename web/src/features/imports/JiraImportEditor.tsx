// The issue-tracker import configuration (".jira.import.zelt"): the site and account, the
// query, which issue field fills which part of a test case, and the import itself.
import { useEffect, useState } from 'react';
import { errorText } from '../../backend/errors';
import {
  fetchFields,
  fetchIssues,
  fieldsErrorText,
  issueToTestCase,
  mappedFields,
  readJiraConfig,
  writeJiraConfig,
  type JiraFieldMapping,
  type JiraImportConfig,
  type TrackerField,
} from '../../formats/jira';
import { notify } from '../../ui';
import { workspaceStore, type EditorProps } from '../workspace';
import type { ImportHost } from './host';
import { ImportError, ImportStatus } from './Outcome';
import { useAction } from './useAction';
import { writeImportedCases } from './writeCases';
import './imports.css';

const MAPPING_LABELS: Record<keyof JiraFieldMapping, string> = {
  summary: 'Summary',
  description: 'Description (manual steps when no steps field)',
  steps: 'Steps',
  tags: 'Tags',
  priority: 'Priority',
  feature: 'Feature',
};

function initialConfig(text: string): { config: JiraImportConfig; error: string } {
  try {
    return { config: readJiraConfig(text), error: '' };
  } catch (error) {
    return { config: readJiraConfig(''), error: errorText(error) };
  }
}

export function JiraImportEditor({ path, text, project, host }: EditorProps & { host: ImportHost }) {
  const [{ config, error: readError }, setState] = useState(() => initialConfig(text));
  const [token, setToken] = useState('');
  const [fields, setFields] = useState<TrackerField[]>([]);
  const fieldsAction = useAction(fieldsErrorText);
  const action = useAction();
  const busy = fieldsAction.busy || action.busy;
  const status = action.status || fieldsAction.status;
  const error = action.error || fieldsAction.error || readError;
  const setStatus = action.setStatus;
  const change = (patch: Partial<JiraImportConfig>) =>
    setState((state) => ({ ...state, config: { ...state.config, ...patch } }));

  useEffect(() => {
    // The stored token is sealed; it is opened only to be used, never shown.
    if (config.apiToken) void host.unseal(config.apiToken).then(setToken, () => setToken(''));
    // Once, for the token as read.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const account = () => ({ site: config.site.trim(), email: config.email.trim(), apiToken: token });

  const save = async () => {
    const sealed = token ? await host.seal(token) : '';
    await host.writeText(path, writeJiraConfig({ ...config, apiToken: sealed }));
    change({ apiToken: sealed });
  };

  const loadFields = () =>
    fieldsAction.run(async () => {
      fieldsAction.setStatus('Reading the fields…');
      const found = await fetchFields(host.trackerGet, account());
      setFields(found);
      fieldsAction.setStatus(`${found.length} fields.`);
    });

  const importIssues = () =>
    action.run(async () => {
      if (!config.site || !config.email || !token) throw new Error('Fill in the site, e-mail and API token first.');
      if (!config.jql.trim()) throw new Error('Write the JQL query of the issues to import.');
      await save();
      setStatus('Reading the issues…');
      const issues = await fetchIssues(
        host.trackerGet,
        account(),
        config.jql,
        mappedFields(config.mapping),
        (loaded, total) => setStatus(`Read ${loaded} of ${total} issues…`),
      );
      const cases = issues.map((issue) => ({ id: issue.key, file: issueToTestCase(issue, config) }));
      const written = await writeImportedCases(
        host,
        project.path,
        config.targetFolder,
        config.testCaseType,
        cases,
        (count) => setStatus(`Wrote ${count} of ${cases.length} test cases…`),
      );
      setStatus(
        `Imported ${written.length} test case${written.length === 1 ? '' : 's'} into test/${config.targetFolder}.`,
      );
      workspaceStore.getState().folderChanged();
      notify(`Imported ${written.length} test cases from the issue tracker.`, 'info');
    });

  const fieldOptions = (current: string) => {
    const known = fields.some((field) => field.key === current);
    return (
      <>
        <option value="">(none)</option>
        {!known && current !== '' && <option value={current}>{current}</option>}
        {fields.map((field) => (
          <option key={field.key} value={field.key}>
            {field.name} ({field.key})
          </option>
        ))}
      </>
    );
  };

  return (
    <div className="import-editor" data-editor="jira-import">
      <h2>Import test cases from Jira</h2>
      <div className="import-grid">
        <label>
          Site
          <input
            name="site"
            value={config.site}
            placeholder="https://your-site.atlassian.net"
            onChange={(e) => change({ site: e.target.value })}
          />
        </label>
        <label>
          E-mail
          <input name="email" value={config.email} onChange={(e) => change({ email: e.target.value })} />
        </label>
        <label>
          API token
          <input
            name="apiToken"
            type="password"
            value={token}
            autoComplete="off"
            onChange={(e) => setToken(e.target.value)}
          />
        </label>
        <label className="wide">
          JQL
          <input
            name="jql"
            value={config.jql}
            placeholder='project = QA AND type = "Test"'
            onChange={(e) => change({ jql: e.target.value })}
          />
        </label>
        <label>
          Into folder (under test)
          <input
            name="targetFolder"
            value={config.targetFolder}
            onChange={(e) => change({ targetFolder: e.target.value })}
          />
        </label>
        <label>
          Test case type
          <select
            name="testCaseType"
            value={config.testCaseType}
            onChange={(e) => change({ testCaseType: e.target.value as JiraImportConfig['testCaseType'] })}
          >
            <option value="web">Web</option>
            <option value="api">API</option>
            <option value="mobile">Mobile</option>
          </select>
        </label>
      </div>
      <h3>Fields</h3>
      <div className="import-grid">
        {(Object.keys(MAPPING_LABELS) as (keyof JiraFieldMapping)[]).map((key) => (
          <label key={key}>
            {MAPPING_LABELS[key]}
            <select
              name={`mapping-${key}`}
              value={config.mapping[key]}
              onChange={(e) => change({ mapping: { ...config.mapping, [key]: e.target.value } })}
            >
              {fieldOptions(config.mapping[key])}
            </select>
          </label>
        ))}
      </div>
      <div className="import-actions">
        <button onClick={() => void loadFields()} disabled={busy || !config.site}>
          Load fields
        </button>
        <button onClick={() => void action.run(save)} disabled={busy}>
          Save configuration
        </button>
        <button className="primary" data-action="import" onClick={() => void importIssues()} disabled={busy}>
          Import
        </button>
        <ImportStatus status={status} />
      </div>
      <ImportError error={error} />
    </div>
  );
}
