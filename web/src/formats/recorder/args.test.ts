import { describe, expect, it } from 'vitest';
import {
  agentArgs,
  agentRecorderArgs,
  agentStopInput,
  agentVideoPath,
  mobileRecorderArgs,
  recorderArgs,
  recorderInput,
  vectorSearchArgs,
} from './args';

const base = { dependenciesFolder: '/d/.dependencies', targetPath: '/d/.target', projectId: 'p-1' };

describe('recorder arguments', () => {
  it.each([
    [
      'the fewest words: an empty address argument first',
      recorderArgs(base),
      ['', '"chromiumDir=/d/.dependencies"', 'targetPath=/d/.target', 'projId=p-1'],
    ],
    [
      'every option, in the order the recorder reads them',
      recorderArgs({
        ...base,
        url: 'https://shop.test/login',
        pickElement: true,
        saveHtml: true,
        size: { width: 1280, height: 800 },
        position: { x: 10, y: 20 },
        browser: 'Chrome',
        pageLoadTimeoutMs: 30000,
        locatorPreference: 'id,css',
        webAppPreference: 'react',
        unlockFlutter: true,
        enableWebSecurity: true,
        replaySteps: true,
      }),
      [
        'url=https://shop.test/login',
        'pickElement',
        '"chromiumDir=/d/.dependencies"',
        'targetPath=/d/.target',
        'projId=p-1',
        'saveHtml',
        'size=1280x800',
        'position=10x20',
        'browser=chrome',
        'pageLoadTimeout=30000',
        'locatorPreference=id,css',
        'webAppPreference=react',
        'unlockFlutter=true',
        'browserOpts=enableWebSecurity:true',
        'port=9222',
      ],
    ],
    [
      'a mobile recording: no start address, the device words last',
      mobileRecorderArgs({
        ...base,
        url: 'https://ignored.test',
        locatorPreference: 'accessibilityId',
        replaySteps: true,
        mobile: { os: 'Android', appPath: '/apps/shop.apk', device: 'Pixel 7' },
      }),
      [
        '',
        '"chromiumDir=/d/.dependencies"',
        'targetPath=/d/.target',
        'projId=p-1',
        'locatorPreference=accessibilityId',
        'mobile=android',
        'appPath=/apps/shop.apk',
        'device=Pixel 7',
      ],
    ],
    [
      'a mobile recording on any device with the app already there',
      mobileRecorderArgs({ ...base, mobile: { os: 'ios' } }),
      ['', '"chromiumDir=/d/.dependencies"', 'targetPath=/d/.target', 'projId=p-1', 'mobile=ios'],
    ],
    [
      'an agent session: its own list, with the quoted port and video words',
      agentRecorderArgs({
        url: 'https://shop.test',
        dependenciesFolder: '/d/.dependencies',
        port: 9333,
        locatorPreference: 'css',
        targetPath: '/d/.target',
        projectId: 'p-1',
        videoPath: '/d/.target/p-1/qelo-ai-screen-recordings/t-1-x.webm',
      }),
      [
        'url=https://shop.test',
        '"chromiumDir=/d/.dependencies"',
        '"port=9333"',
        'locatorPreference=css',
        'targetPath=/d/.target',
        'projId=p-1',
        '"videoPath=/d/.target/p-1/qelo-ai-screen-recordings/t-1-x.webm"',
      ],
    ],
    [
      'the agent',
      agentArgs({ workers: 2, url: 'https://shop.test', testSessionId: 's-9', accessToken: 'tok' }),
      [
        'run',
        '--workers',
        '2',
        '--url',
        'https://shop.test',
        '--test-session-id',
        's-9',
        '--auth-token',
        'Bearer tok',
        '--agent-llm-provider',
        'browser_use',
      ],
    ],
    [
      'a vector search with every flag',
      vectorSearchArgs({
        accessToken: 'tok',
        requestId: 'r1',
        action: 'search',
        index: 'function',
        projectPath: '/p',
        newData: [{ name: 'login' }],
        query: 'log in',
        testType: 'web',
        reset: true,
      }),
      [
        '--token=tok',
        '--reqid',
        'r1',
        '--action',
        'search',
        '--index',
        'function',
        '--project_path',
        '/p',
        '--new_data',
        '[{"name":"login"}]',
        '--query',
        'log in',
        '--test_type',
        'web',
        '--reset',
      ],
    ],
    [
      'a vector index without the optional flags',
      vectorSearchArgs({ accessToken: 't', requestId: 'r', action: 'index', index: 'test', projectPath: '/p' }),
      ['--token=t', '--reqid', 'r', '--action', 'index', '--index', 'test', '--project_path', '/p'],
    ],
  ])('%s', (_name, args, expected) => {
    expect(args).toEqual(expected);
  });

  it('puts the agent video into the project folder of the work folder', () => {
    expect(agentVideoPath('/d/.target/', 'p-1', 'login', 1700000000000, 'ab12')).toBe(
      '/d/.target/p-1/qelo-ai-screen-recordings/login-1700000000000-ab12.webm',
    );
  });
});

describe('standard-input lines', () => {
  it.each([
    [recorderInput('stop_recording'), 'stop_recording::_::\n'],
    [recorderInput('pick_element', 'Login'), 'pick_element::Login::\n'],
    [recorderInput('add_cookie', '{"name":"sid"}', 'https://a.test'), 'add_cookie::{"name":"sid"}::https://a.test\n'],
    [recorderInput('set_storage_state', ''), 'set_storage_state::_::\n'],
    [agentStopInput('t-7'), 'force-stop-test::t-7 \n'],
  ])('%j', (line, expected) => {
    expect(line).toBe(expected);
  });

  it('refuses a value with a line break, which would split the command', () => {
    expect(() => recorderInput('page_title', 'a\nstop_recording')).toThrow(/line break/);
  });
});
