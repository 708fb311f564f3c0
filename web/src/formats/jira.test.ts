import { describe, expect, it } from 'vitest';
import { writeTestCase } from './steps';
import {
  defaultJiraConfig,
  fetchFields,
  fetchIssues,
  fieldValue,
  fieldsErrorText,
  issueToTestCase,
  readJiraConfig,
  richTextLines,
  writeJiraConfig,
  type TrackerGet,
} from './jira';

const account = { site: 'https://acme.atlassian.net', email: 'ann@example.test', apiToken: 'tok' };

// A tracker holding `count` issues that answers the search page by page.
function tracker(count: number) {
  const asked: URL[] = [];
  const headers: Record<string, string>[] = [];
  const get: TrackerGet = async (url, sent) => {
    const parsed = new URL(url);
    asked.push(parsed);
    headers.push(sent);
    if (parsed.pathname === '/rest/api/3/field') {
      return { status: 200, body: JSON.stringify([{ id: 'summary', key: 'summary', name: 'Summary', custom: false }]) };
    }
    const start = Number(parsed.searchParams.get('startAt'));
    const size = Number(parsed.searchParams.get('maxResults'));
    const issues = Array.from({ length: Math.max(0, Math.min(size, count - start)) }, (_, i) => ({
      id: String(start + i),
      key: `QA-${start + i + 1}`,
      fields: { summary: `Issue ${start + i + 1}` },
    }));
    return { status: 200, body: JSON.stringify({ startAt: start, maxResults: size, total: count, issues }) };
  };
  return { get, asked, headers };
}

describe('issue tracker import', () => {
  it('reads 250 issues in three pages of a hundred, with the query and the basic credential', async () => {
    const { get, asked, headers } = tracker(250);
    const pages: number[] = [];
    const issues = await fetchIssues(get, account, 'project = QA AND type = "Test"', ['summary', 'priority'], (n) =>
      pages.push(n),
    );
    expect(issues).toHaveLength(250);
    expect(issues[249].key).toBe('QA-250');
    expect(pages).toEqual([100, 200, 250]);
    expect(asked.map((url) => url.searchParams.get('startAt'))).toEqual(['0', '100', '200']);
    expect(Object.fromEntries(asked[0].searchParams)).toEqual({
      jql: 'project = QA AND type = "Test"',
      fields: 'summary,priority',
      fieldsByKeys: 'true',
      maxResults: '100',
      startAt: '0',
    });
    expect(headers[0]).toEqual({
      Authorization: `Basic ${btoa('ann@example.test:tok')}`,
      'Content-Type': 'application/json',
    });
  });

  it('an empty result is one request; a failed status fails with its number', async () => {
    const empty = tracker(0);
    expect(await fetchIssues(empty.get, account, 'x', [])).toEqual([]);
    expect(empty.asked).toHaveLength(1);
    const refused: TrackerGet = async () => ({ status: 401, body: '' });
    await expect(fetchFields(refused, account)).rejects.toThrow('HTTP error! Status: 401');
    expect(fieldsErrorText(new Error('HTTP error! Status: 401'))).toBe(
      'Error fetching fields: HTTP error! Status: 401',
    );
    expect(fieldsErrorText('boom')).toBe('An unknown error occurred');
    expect(await fetchFields(tracker(0).get, account)).toEqual([
      { id: 'summary', key: 'summary', name: 'Summary', custom: false },
    ]);
  });

  it('turns rich text into its texts depth first, priority into its id, and keeps lists', () => {
    const doc = {
      type: 'doc',
      content: [
        { type: 'paragraph', content: [{ type: 'text', text: 'Open the shop' }] },
        {
          type: 'bulletList',
          content: [
            { type: 'listItem', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Add a book' }] }] },
            { type: 'listItem', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Pay' }] }] },
          ],
        },
      ],
    };
    expect(richTextLines(doc)).toEqual(['Open the shop', 'Add a book', 'Pay']);
    expect(fieldValue('description', doc)).toEqual(['Open the shop', 'Add a book', 'Pay']);
    expect(fieldValue('priority', { id: '3', name: 'Medium' })).toBe('3');
    expect(fieldValue('labels', ['a', 'b'])).toEqual(['a', 'b']);
    expect(fieldValue('summary', null)).toBeNull();
  });

  it('maps an issue onto a test case the step-language writer writes', () => {
    const config = { ...defaultJiraConfig(), site: account.site };
    const file = issueToTestCase(
      {
        id: '1',
        key: 'QA-7',
        fields: {
          summary: 'Checkout with a voucher',
          labels: ['smoke', 'check out'],
          priority: { id: '2' },
          description: {
            type: 'doc',
            content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Apply voucher' }] }],
          },
        },
      },
      config,
    );
    expect(file.metadata).toMatchObject({
      summary: 'Checkout with a voucher',
      tags: ['smoke', 'check_out'],
      testCaseId: 'QA-7',
      ticketUrl: 'https://acme.atlassian.net/browse/QA-7',
      importSource: 'jira',
      priority: 2,
    });
    expect(file.manualSteps).toEqual([{ action: 'Apply voucher' }]);
    const text = writeTestCase(file);
    expect(text).toContain('Checkout with a voucher');
    expect(text).toContain('Apply voucher');
  });

  it('reads back what it writes and refuses a configuration that is not an object', () => {
    const config = { ...defaultJiraConfig(), site: account.site, jql: 'project = QA', apiToken: 'sealed' };
    expect(readJiraConfig(writeJiraConfig(config))).toEqual(config);
    expect(readJiraConfig('')).toEqual(defaultJiraConfig());
    expect(() => readJiraConfig('[1]')).toThrow('not a JSON object');
    expect(() => readJiraConfig('{')).toThrow('not valid JSON');
  });
});
