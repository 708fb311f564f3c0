import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { readTestCase } from '../../formats/steps';
import { AI_CONNECT_FAILURE, type AiMessage } from '../../services/aiService';
import { JiraAiGeneration, type JiraAiHost } from './JiraAiGeneration';

const project = { name: 'Shop', path: '/p', project_uniq_id: 'p-1' } as never;

const ANSWER = {
  last_chunk: true,
  credits: 2,
  data: {
    test_cases: [
      { title: 'Pays by card', steps: ['--Open URL-- [[https://shop.test]]'] },
      { title: 'Refuses an expired card', steps: ['--Open URL-- [[https://shop.test/pay]]'] },
    ],
  },
};

function fakeHost(options: { answer?: AiMessage; connections?: Record<string, unknown>[] } = {}) {
  const files = new Map<string, string>();
  const calls: string[] = [];
  const host: JiraAiHost = {
    trackerConnections: async () =>
      options.connections ?? [{ id: 'c1', name: 'Acme Jira', site: 'https://acme.atlassian.net' }],
    async trackerIssue(request) {
      calls.push(`issue ${JSON.stringify(request)}`);
      return {
        key: 'QA-12',
        fields: {
          summary: 'Checkout by card',
          description: 'The buyer pays by card.',
          attachment: [
            { id: 'a1', filename: 'screen.png', mimeType: 'image/png' },
            { id: 'a2', filename: 'notes.pdf', mimeType: 'application/pdf' },
          ],
        },
      };
    },
    async trackerAttachments(request) {
      calls.push(`attachments ${JSON.stringify(request)}`);
      return [{ id: 'a1', filename: 'screen.png', content: 'UE5H' }];
    },
    async askAi(path, request, onMessage) {
      calls.push(`ask ${path} ${JSON.stringify(request)}`);
      onMessage?.({ progress: 1 });
      return options.answer ?? ANSWER;
    },
    createAiLog: async (projectId, stage, credits) => void calls.push(`log ${projectId} ${stage} ${credits}`),
    track: (event) => void calls.push(`track ${event}`),
    exists: async (path) => files.has(path),
    writeText: async (path, text) => void files.set(path, text),
    createFolder: async () => undefined,
  };
  return { host, files, calls };
}

async function readIssue(host: JiraAiHost, opened: string[] = []) {
  render(<JiraAiGeneration project={project} openFile={(path) => opened.push(path)} host={host} />);
  await act(async () => undefined);
  fireEvent.change(screen.getByLabelText('Issue'), {
    target: { value: 'https://acme.atlassian.net/browse/QA-12' },
  });
  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Read issue' })));
}

const generate = () => act(async () => fireEvent.click(screen.getByRole('button', { name: /Generate test cases/ })));

describe('test cases generated from an issue', () => {
  it('sends the issue with its image attachments, lists the cases unsaved, and saves only those kept', async () => {
    const { host, files, calls } = fakeHost();
    files.set('/p/test/jira-ai/QA-12_Pays_by_card.web.tc.zelt', 'existing');
    const opened: string[] = [];
    await readIssue(host, opened);
    expect(screen.getByText('QA-12: Checkout by card')).toBeTruthy();
    expect((screen.getByLabelText('notes.pdf') as HTMLInputElement).checked).toBe(false);
    await generate();
    expect(calls).toEqual([
      'issue {"connection_id":"c1","issue_key":"QA-12"}',
      'track generate_automation_clicked',
      'attachments {"connection_id":"c1","issue_key":"QA-12","attachment_ids":["a1"]}',
      'ask /api/v1/ws/generate_test_description_from_spec {"project_id":"p-1","test_case_type":"web","source":"jira","issue_key":"QA-12","input":"QA-12: Checkout by card\\nThe buyer pays by card.","images":["UE5H"]}',
      'log p-1 jira_test_cases 2',
    ]);
    expect(screen.getByRole('status').textContent).toBe(
      'Generated 2 test cases — review them, then save the ones to keep.',
    );
    expect(files.size).toBe(1);

    fireEvent.change(screen.getByLabelText('Summary of test case 1'), { target: { value: 'Pays by card' } });
    fireEvent.click(screen.getByLabelText('Keep test case 2'));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save 1 test case' })));
    const path = '/p/test/jira-ai/QA-12_Pays_by_card_1.web.tc.zelt';
    expect([...files.keys()]).toEqual(['/p/test/jira-ai/QA-12_Pays_by_card.web.tc.zelt', path]);
    expect(readTestCase(files.get(path) ?? '', { testCaseType: 'web' }).metadata).toMatchObject({
      summary: 'Pays by card',
      testCaseId: 'QA-12',
      ticketUrl: 'https://acme.atlassian.net/browse/QA-12',
    });
    expect(opened).toEqual([path]);
    expect(calls.at(-1)).toBe('track save_pages_and_steps_clicked');
  });

  it.each([
    ['the AI service cannot be reached', { ...AI_CONNECT_FAILURE }, 'Could not connect to AI server.'],
    [
      'the answer holds no test case',
      { last_chunk: true, data: { test_cases: [] } },
      'The AI service returned no test cases.',
    ],
  ])('shows the exact failure when %s and writes nothing', async (_, answer, text) => {
    const { host, files } = fakeHost({ answer });
    await readIssue(host);
    await generate();
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(files.size).toBe(0);
  });

  it('says so when the organisation has no issue tracker connected', async () => {
    const { host } = fakeHost({ connections: [] });
    render(<JiraAiGeneration project={project} openFile={() => undefined} host={host} />);
    await act(async () => undefined);
    expect(screen.getByRole('alert').textContent).toBe(
      'No issue tracker is connected to your organisation. Connect one in the Kestrafin web app.',
    );
    expect(screen.getByRole('button', { name: 'Read issue' })).toHaveProperty('disabled', true);
  });
});
