// Issue reports from the Help menu: the issue tracker's own create body (the back end sends
// it unchanged) and the reading of the back end's {id, upload} answer, which never fails
// by itself: the outcome is only in those two values.

export interface IssueReportInput {
  summary: string;
  description: string;
  requester: string;
  systemInfo: string;
}

type AdfNode = Record<string, unknown>;

function paragraph(text: string): AdfNode {
  return { type: 'paragraph', content: [{ type: 'text', text }] };
}

/** The create body: `fields` with the project, a bug, the summary and a rich-text description. */
export function issueReportBody(input: IssueReportInput, projectKey: string): { fields: Record<string, unknown> } {
  // The rich-text format refuses empty text nodes: blank lines only separate paragraphs.
  const content: AdfNode[] = input.description
    .split(/\r?\n/)
    .map((line) => line.trimEnd())
    .filter((line) => line !== '')
    .map(paragraph);
  content.push(paragraph(`Reported by: ${input.requester || 'unknown user'}`));
  if (input.systemInfo.trim() !== '') {
    content.push({
      type: 'codeBlock',
      attrs: { language: 'json' },
      content: [{ type: 'text', text: input.systemInfo }],
    });
  }
  return {
    fields: {
      project: { key: projectKey },
      issuetype: { name: 'Bug' },
      summary: input.summary.trim(),
      description: { type: 'doc', version: 1, content },
    },
  };
}

export type IssueReportOutcome =
  | { kind: 'sent'; id: string }
  | { kind: 'sent-without-log'; id: string; message: string }
  | { kind: 'failed'; message: string };

export function readIssueReportResult(reply: unknown): IssueReportOutcome {
  const record = typeof reply === 'object' && reply !== null ? (reply as Record<string, unknown>) : {};
  if (typeof record.id !== 'string') {
    return { kind: 'failed', message: 'The issue tracker could not be reached; the report was not sent.' };
  }
  if (record.id === '') return { kind: 'failed', message: 'The issue tracker did not accept the report.' };
  if (record.upload === 'false') {
    return {
      kind: 'sent-without-log',
      id: record.id,
      message: `The report was filed (${record.id}), but the debug logs could not be attached.`,
    };
  }
  return { kind: 'sent', id: record.id };
}
