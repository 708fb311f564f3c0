import { describe, expect, it } from 'vitest';
import {
  generatedCases,
  generatedTestCase,
  generationRequest,
  isImageAttachment,
  issueKeyOf,
  readAttachments,
  readTrackerIssue,
  trackerConnections,
} from './jiraAi';
import { readTestCase, writeTestCase } from './steps';

const doc = (...texts: string[]) => ({
  type: 'doc',
  content: texts.map((text) => ({ type: 'paragraph', content: [{ type: 'text', text }] })),
});

describe('issue tracker AI generation', () => {
  it.each([
    ['QA-12', 'QA-12'],
    ['  qa-7 ', 'QA-7'],
    ['https://acme.atlassian.net/browse/SHOP-301', 'SHOP-301'],
    ['https://acme.atlassian.net/jira/software/projects/QA/boards/1?selectedIssue=QA-5', 'QA-5'],
    ['QA 12', ''],
    ['12', ''],
    ['', ''],
  ])('issue key of %j is %j', (input, key) => expect(issueKeyOf(input)).toBe(key));

  it('lists the connections by id, named by name or site', () => {
    expect(
      trackerConnections([
        { id: 3, name: 'Acme Jira', base_url: 'https://acme.atlassian.net' },
        { connection_id: 'c9', api_endpoint: 'https://other.atlassian.net' },
        { name: 'no id' },
      ]),
    ).toEqual([
      { id: '3', name: 'Acme Jira', site: 'https://acme.atlassian.net' },
      { id: 'c9', name: 'https://other.atlassian.net', site: 'https://other.atlassian.net' },
    ]);
  });

  it.each([
    [
      'with fields',
      {
        key: 'QA-1',
        fields: {
          summary: 'Pay',
          description: doc('Card', 'Refund'),
          attachment: [{ id: 9, filename: 'a.png', mimeType: 'image/png' }],
        },
      },
    ],
    [
      'under issue',
      {
        issue: { key: 'QA-1', summary: 'Pay', description: 'Card\nRefund', attachments: [{ id: '9', name: 'a.png' }] },
      },
    ],
    [
      'under data',
      {
        data: {
          fields: { summary: 'Pay', description: ['Card', '', 'Refund'], attachment: [{ id: '9', filename: 'a.png' }] },
        },
      },
    ],
  ])('reads an issue handed over %s', (_, answer) => {
    const issue = readTrackerIssue(answer, 'QA-1');
    expect(issue).toMatchObject({ key: 'QA-1', summary: 'Pay', description: ['Card', 'Refund'] });
    expect(issue.attachments.map((entry) => [entry.id, entry.filename, isImageAttachment(entry)])).toEqual([
      ['9', 'a.png', true],
    ]);
  });

  it('adds the acceptance criteria to the text and puts images in the request', () => {
    const issue = readTrackerIssue(
      { key: 'QA-2', fields: { summary: 'Log in', acceptance_criteria: doc('Lockout after 3') } },
      'QA-2',
    );
    const images = readAttachments({
      attachments: [{ id: '1', filename: 'x.png', content: 'data:image/png;base64,AAA=' }, { id: '2' }],
    });
    expect(generationRequest('p-1', 'web', issue, images)).toEqual({
      project_id: 'p-1',
      test_case_type: 'web',
      source: 'jira',
      issue_key: 'QA-2',
      input: 'QA-2: Log in\nAcceptance criteria:\nLockout after 3',
      images: ['AAA='],
    });
  });

  const issue = readTrackerIssue({ key: 'QA-3', fields: { summary: 'Checkout' } }, 'QA-3');

  it.each([
    [
      'a list of test cases',
      {
        data: {
          test_cases: [
            {
              title: 'Pays by card',
              steps: ['--Open URL-- [[https://shop.test]]'],
              manual_steps: [{ action: 'Pay', expected: 'Paid' }],
            },
            { title: 'Empty', steps: [] },
          ],
        },
      },
      [['Pays by card', 1, 1]],
    ],
    ['steps only', { last_chunk: true, data: JSON.stringify({ steps: 'one\ntwo' }) }, [['Checkout', 2, 0]]],
    ['a step with a line break', { data: { steps: ['# one\r\n# two', { text: 'three' }] } }, [['Checkout', 3, 0]]],
    [
      'a bare list',
      { data: [{ name: 'A', testSteps: [{ step: 'x' }] }, { steps: ['y'] }] },
      [
        ['A', 1, 0],
        ['Checkout (2)', 1, 0],
      ],
    ],
    ['nothing', { data: { message: 'done' } }, []],
  ])('reads %s from the answer', (_, answer, expected) => {
    expect(
      generatedCases(answer, issue).map((entry) => [entry.summary, entry.steps.length, entry.manualSteps.length]),
    ).toEqual(expected);
  });

  it('writes a generated case tied to its issue, keeping a line the step language cannot read', () => {
    const [generated] = generatedCases(
      { data: { steps: ['--Open URL-- [[https://shop.test]]', 'make it so'] } },
      issue,
    );
    const file = generatedTestCase(generated, issue, 'web', 'https://acme.atlassian.net', 'r-1');
    const text = writeTestCase(file, { testCaseType: 'web' });
    const back = readTestCase(text, { testCaseType: 'web' });
    expect(back.metadata).toMatchObject({
      summary: 'Checkout',
      testCaseId: 'QA-3',
      importSource: 'jira',
      aiRequestId: 'r-1',
      ticketUrl: 'https://acme.atlassian.net/browse/QA-3',
    });
    expect(back.steps).toHaveLength(2);
    expect(text).toContain('make it so');
  });
});
