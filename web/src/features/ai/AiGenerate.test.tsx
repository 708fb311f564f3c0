import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { emptyMetadata, readTestCase, writeTestCase } from '../../formats/steps';
import { AI_CONNECT_FAILURE } from '../../services/aiService';
import { AiGenerateItem } from './AiGenerate';
import type { GenerationHost } from './generate';

const project = { name: 'Shop', path: '/p', project_uniq_id: 'p-1' } as never;
const path = '/p/test/buy.web.tc.zelt';
const original = writeTestCase({ metadata: { ...emptyMetadata(), summary: 'Buy' }, manualSteps: [], steps: [] });

function fakeHost(answer: Record<string, unknown>) {
  const proposed: string[] = [];
  const calls: string[] = [];
  const host: GenerationHost = {
    async askAi(aiPath, request, onMessage) {
      calls.push(`ask ${aiPath} ${JSON.stringify(request)}`);
      onMessage?.({ progress: 1 });
      return answer;
    },
    imageToBase64: async (url) => `b64:${url}`,
    createAiLog: async (projectId, stage) => void calls.push(`log ${projectId} ${stage}`),
    track: (event) => void calls.push(`track ${event}`),
    currentText: () => undefined,
    propose: (_path, text) => void proposed.push(text),
  };
  return { host, proposed, calls };
}

async function generateFrom(host: GenerationHost, input: string) {
  render(
    <AiGenerateItem
      project={project}
      path={path}
      text={original}
      fileType="WEB_TEST_CASE"
      openFile={() => undefined}
      host={host}
    />,
  );
  fireEvent.click(screen.getByRole('button', { name: /Generate with AI/ }));
  fireEvent.change(screen.getByRole('textbox'), { target: { value: input } });
  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Generate' })));
}

describe('AI generation in the editor', () => {
  it('lands the generated steps in the editor as a change, logs the stage and tracks the click', async () => {
    const { host, proposed, calls } = fakeHost({
      last_chunk: true,
      data: { steps: ['--Open URL-- [[https://shop.test]]'] },
    });
    await generateFrom(host, 'Open the shop');
    expect(calls).toEqual([
      'track generate_automation_clicked',
      'ask /api/v1/ws/generate_test_description_from_spec {"project_id":"p-1","test_case_type":"web","input":"Open the shop"}',
      'log p-1 test_description',
    ]);
    expect(proposed).toHaveLength(1);
    const file = readTestCase(proposed[0], { testCaseType: 'web' });
    expect(file.metadata.summary).toBe('Buy');
    expect(file.steps.map((step) => step.syntaxKey)).toEqual(['open_url']);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows the failure answer and changes nothing', async () => {
    const { host, proposed, calls } = fakeHost({ ...AI_CONNECT_FAILURE });
    await generateFrom(host, 'Open the shop');
    expect(screen.getByRole('alert').textContent).toBe('Could not connect to AI server.');
    expect(proposed).toEqual([]);
    expect(calls.some((call) => call.startsWith('log'))).toBe(false);
  });

  it('offers nothing on files it cannot fill', () => {
    const { host } = fakeHost({});
    const { container } = render(
      <AiGenerateItem
        project={project}
        path="/p/data.td.zelt"
        text=""
        fileType="TEST_DATA"
        openFile={() => undefined}
        host={host}
      />,
    );
    expect(container.textContent).toBe('');
  });
});
