import { describe, expect, it } from 'vitest';
import { issueReportBody, readIssueReportResult } from './issueReport';

describe('issue report', () => {
  it('builds the tracker create body with a rich-text description and no empty text', () => {
    const body = issueReportBody(
      { summary: '  Run hangs ', description: 'Step 1\n\nStep 2  ', requester: 'Ann', systemInfo: '{"os":"linux"}' },
      'KES',
    );
    expect(body.fields).toEqual({
      project: { key: 'KES' },
      issuetype: { name: 'Bug' },
      summary: 'Run hangs',
      description: {
        type: 'doc',
        version: 1,
        content: [
          { type: 'paragraph', content: [{ type: 'text', text: 'Step 1' }] },
          { type: 'paragraph', content: [{ type: 'text', text: 'Step 2' }] },
          { type: 'paragraph', content: [{ type: 'text', text: 'Reported by: Ann' }] },
          { type: 'codeBlock', attrs: { language: 'json' }, content: [{ type: 'text', text: '{"os":"linux"}' }] },
        ],
      },
    });
    const bare = issueReportBody({ summary: 'x', description: '', requester: '', systemInfo: ' ' }, 'KES');
    expect((bare.fields.description as { content: unknown[] }).content).toEqual([
      { type: 'paragraph', content: [{ type: 'text', text: 'Reported by: unknown user' }] },
    ]);
  });

  it.each([
    [{ id: '10042', upload: 'na' }, 'sent'],
    [{ id: '10042', upload: 'true' }, 'sent'],
    [{ id: '10042', upload: 'false' }, 'sent-without-log'],
    [{ id: '', upload: 'na' }, 'failed'],
    [{}, 'failed'],
    [null, 'failed'],
    [{ id: 10042, upload: 'na' }, 'failed'],
  ])('reads %j as %s', (reply, kind) => {
    expect(readIssueReportResult(reply).kind).toBe(kind);
  });
});
