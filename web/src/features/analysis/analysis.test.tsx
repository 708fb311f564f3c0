import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { readPageFile, writePageFile } from '../../formats/steps';
import { AI_CONNECT_FAILURE, type AiMessage } from '../../services/aiService';
import { siteAddress } from './analyze';
import type { AnalysisHost } from './host';
import { PageAnalysisItem } from './PageAnalysis';
import { SiteAnalysis } from './SiteAnalysis';

const project = { name: 'Shop', path: '/p', project_uniq_id: 'p-1' } as never;

function fakeHost(answer: AiMessage) {
  const files = new Map<string, string>();
  const proposed: string[] = [];
  const calls: string[] = [];
  const host: AnalysisHost = {
    async askAi(path, request, onMessage) {
      calls.push(`ask ${path} ${JSON.stringify(request)}`);
      onMessage?.({ progress: 1 });
      return answer;
    },
    createAiLog: async (projectId, stage, credits) => void calls.push(`log ${projectId} ${stage} ${credits}`),
    track: (event) => void calls.push(`track ${event}`),
    exists: async (path) => files.has(path),
    writeText: async (path, text) => void files.set(path, text),
    createFolder: async () => undefined,
    currentText: () => undefined,
    propose: (_path, text) => void proposed.push(text),
  };
  return { host, files, proposed, calls };
}

describe('site analysis', () => {
  const answer = {
    last_chunk: true,
    credits: 1,
    data: {
      pages: [
        { name: 'Home', url: 'https://shop.test/', elements: [{ name: 'Search', selector: '#q', type: 'input' }] },
        { name: 'Cart', url: 'https://shop.test/cart', elements: [{ name: 'Pay', selector: '#pay' }] },
      ],
    },
  };

  async function analyseSite(host: AnalysisHost, opened: string[] = []) {
    render(<SiteAnalysis project={project} openFile={(path) => opened.push(path)} host={host} />);
    fireEvent.change(screen.getByLabelText('Site address'), { target: { value: 'shop.test' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Analyse site/ })));
  }

  it('lists the pages found, and writes only the chosen ones under the names given', async () => {
    const { host, files, calls } = fakeHost(answer);
    files.set('/p/page/Start.page.zelt', 'existing');
    const opened: string[] = [];
    await analyseSite(host, opened);
    expect(calls).toEqual([
      'track generate_automation_clicked',
      'ask /api/v1/ws/analyze_site {"project_id":"p-1","url":"https://shop.test/"}',
      'log p-1 analyze_site 1',
    ]);
    expect(files.size).toBe(1);
    fireEvent.change(screen.getByLabelText('Page name 1'), { target: { value: 'Start' } });
    fireEvent.click(screen.getByLabelText('Create page 2'));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Create 1 page' })));
    const page = readPageFile(files.get('/p/page/Start_1.page.zelt') ?? '', { testCaseType: 'web' });
    expect(page.summary).toBe('Start (https://shop.test/)');
    expect(page.elements).toMatchObject([{ name: 'Search', locator: '#q', elementType: 'Input' }]);
    expect(files.size).toBe(2);
    expect(opened).toEqual(['/p/page/Start_1.page.zelt']);
    expect(calls.at(-1)).toBe('track save_pages_and_steps_clicked');
  });

  it.each([
    ['the service cannot be reached', { ...AI_CONNECT_FAILURE }, 'Could not connect to AI server.', 0],
    ['no page is found', { last_chunk: true, data: { pages: [] } }, 'The AI service found no pages on the site.', 1],
  ])('shows the failure when %s', async (_, failing, text, logs) => {
    const { host, calls } = fakeHost(failing);
    await analyseSite(host);
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(calls.filter((call) => call.startsWith('log'))).toHaveLength(logs);
  });

  it.each([
    ['shop.test/login', 'https://shop.test/login'],
    ['http://127.0.0.1:8080', 'http://127.0.0.1:8080/'],
  ])('takes %s as %s', (input, url) => expect(siteAddress(input)).toBe(url));

  it.each([
    ['', 'Give the address of the page to analyse.'],
    ['file:///etc/passwd', 'Only http and https addresses can be analysed.'],
    ['http://', '“http://” is not a web address.'],
  ])('refuses %j', (input, text) => expect(() => siteAddress(input)).toThrow(text));
});

describe('page analysis in the page editor', () => {
  const path = '/p/page/Login.page.zelt';
  const text = writePageFile({
    summary: 'Login',
    elements: [
      {
        name: 'User',
        locatorType: 'CSS',
        locator: '#user',
        elementType: 'Input',
        backupLocators: [],
        recorderLabels: [],
        pageLabels: [],
        hasSecondElement: false,
      },
    ],
    functions: [],
  });

  async function findElements(host: AnalysisHost, fileType = 'PAGE') {
    render(
      <PageAnalysisItem
        project={project}
        path={path}
        text={text}
        fileType={fileType}
        openFile={() => undefined}
        host={host}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: /Find elements with AI/ }));
    fireEvent.change(screen.getByLabelText('Page address'), { target: { value: 'https://shop.test/login' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Find elements' })));
  }

  it('adds the new elements to the open page as a change to review', async () => {
    const { host, proposed, calls } = fakeHost({
      last_chunk: true,
      data: {
        elements: [
          { name: 'User', selector: '#user' },
          { name: 'Sign in', selector: 'button[type=submit]', type: 'button' },
        ],
      },
    });
    await findElements(host);
    expect(calls).toContain('ask /api/v1/ws/analyze_page {"project_id":"p-1","url":"https://shop.test/login"}');
    expect(calls).toContain('log p-1 analyze_page 0');
    expect(proposed).toHaveLength(1);
    const page = readPageFile(proposed[0], { testCaseType: 'web' });
    expect(page.elements.map((element) => element.name)).toEqual(['User', 'Sign in']);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('keeps the dialog open with the reason when nothing new was found', async () => {
    const { host, proposed } = fakeHost({
      last_chunk: true,
      data: { elements: [{ name: 'User', selector: '#user' }] },
    });
    await findElements(host);
    expect(screen.getByRole('alert').textContent).toBe('All 1 element found are on the page already.');
    expect(proposed).toEqual([]);
  });

  it('is offered on web pages and components only', () => {
    const { host } = fakeHost({});
    render(
      <PageAnalysisItem
        project={project}
        path={path}
        text={text}
        fileType="MOBILE_PAGE"
        openFile={() => undefined}
        host={host}
      />,
    );
    expect(screen.queryByRole('button', { name: /Find elements/ })).toBeNull();
  });
});
