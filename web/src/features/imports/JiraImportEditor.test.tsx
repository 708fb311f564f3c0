import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { readJiraConfig } from '../../formats/jira';
import { readTestCase } from '../../formats/steps';
import type { ImportHost } from './host';
import { JiraImportEditor } from './JiraImportEditor';

const project = { name: 'Shop', path: '/p', project_uniq_id: 'p-1' } as never;

function fakeHost(issueCount: number) {
  const files = new Map<string, string>([['/p/test/imported/QA-1_Issue_1.web.tc.zelt', 'existing']]);
  const host: ImportHost = {
    async trackerGet(url) {
      const parsed = new URL(url);
      if (parsed.pathname.endsWith('/field')) return { status: 401, body: '' };
      const start = Number(parsed.searchParams.get('startAt'));
      const issues = Array.from({ length: Math.max(0, Math.min(100, issueCount - start)) }, (_, i) => ({
        id: String(start + i),
        key: `QA-${start + i + 1}`,
        fields: { summary: `Issue ${start + i + 1}`, priority: { id: '2' } },
      }));
      return { status: 200, body: JSON.stringify({ total: issueCount, issues }) };
    },
    seal: async (secret) => `sealed(${secret})`,
    unseal: async (sealed) => sealed.replace(/^sealed\((.*)\)$/, '$1'),
    saveCsvFile: async () => '',
    exists: async (path) => files.has(path),
    readText: async (path) => files.get(path) ?? '',
    writeText: async (path, text) => void files.set(path, text),
    createFolder: async () => undefined,
    chooseCsvFile: async () => null,
    designApiUrl: '',
    designGet: async () => ({ status: 500, body: '' }),
    designConnections: async () => [],
    track: () => undefined,
  };
  return { host, files };
}

const configPath = '/p/jira-config/qa.jira.import.zelt';

async function renderEditor(host: ImportHost) {
  const text = JSON.stringify({
    site: 'https://acme.atlassian.net',
    email: 'ann@example.test',
    apiToken: 'sealed(tok)',
    jql: 'project = QA',
  });
  render(
    <JiraImportEditor
      project={project}
      path={configPath}
      text={text}
      fileType="IMPORT_CONFIG"
      openFile={() => undefined}
      host={host}
    />,
  );
  await act(async () => undefined);
}

describe('issue tracker import editor', () => {
  it('imports every issue as a test case beside existing ones and keeps the token sealed', async () => {
    const { host, files } = fakeHost(150);
    await renderEditor(host);
    expect((screen.getByLabelText('API token') as HTMLInputElement).value).toBe('tok');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Import' })));
    expect(screen.getByRole('status').textContent).toBe('Imported 150 test cases into test/imported.');
    const cases = [...files.keys()].filter((path) => path.endsWith('.web.tc.zelt'));
    expect(cases).toHaveLength(151);
    expect(files.get('/p/test/imported/QA-1_Issue_1.web.tc.zelt')).toBe('existing');
    const first = readTestCase(files.get('/p/test/imported/QA-1_Issue_1_1.web.tc.zelt') ?? '', { testCaseType: 'web' });
    expect(first.metadata).toMatchObject({ summary: 'Issue 1', testCaseId: 'QA-1', priority: 2, importSource: 'jira' });
    expect(readJiraConfig(files.get(configPath) ?? '').apiToken).toBe('sealed(tok)');
  });

  it('shows a failed field list in the import own words', async () => {
    const { host } = fakeHost(0);
    await renderEditor(host);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Load fields' })));
    expect(screen.getByRole('alert').textContent).toBe('Error fetching fields: HTTP error! Status: 401');
  });
});
