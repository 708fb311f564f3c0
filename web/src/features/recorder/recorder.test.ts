import { describe, expect, it } from 'vitest';
import type { AgentSnapshot } from '../../formats/recorder';
import { AgentSession } from './agentSession';
import { FakeRecorderHost } from '../../test/fakeRecorderHost';
import { Recording, RecordingError, pickOneElement } from './recording';

const LOGIN_PAGE = '>>summary: Login\n\n==user;CSS;#user;Input;[];[];[];;==\n';

function emit(host: FakeRecorderHost, index: number, ...lines: string[]) {
  for (const line of lines) host.spawned[index].handlers.line(line, 'stdout');
}

const request = { projectFolder: '/p', projectId: 'p-1', testId: 'login', url: 'https://shop.test' };

describe('a recording', () => {
  it('turns events into steps, stops through standard input and saves beside an existing test', async () => {
    const host = new FakeRecorderHost();
    host.files.set('/p/page/auth/Login.page.zelt', LOGIN_PAGE);
    host.files.set('/p/test/web/login.web.tc.zelt', 'old');
    const recording = await Recording.start(host, request, () => undefined);
    expect(host.spawned[0].tool).toBe('recorder');
    expect(host.spawned[0].args.slice(0, 2)).toEqual(['url=https://shop.test', '"chromiumDir=/data/.dependencies"']);
    expect(host.tracked.map((entry) => entry.event)).toEqual(['record_steps_clicked']);
    emit(
      host,
      0,
      '[[RMQ Browser Opened]] {"debugPort":9222}',
      '[[RMQ Event]] {"action":"navigate","url":"https://shop.test/login"}',
      '[[RMQ Event]] {"action":"input","value":"ann","element":{"locator":"#user"}}',
      '[[RMQ Event]] {"action":"click","element":{"locator":"button.go","name":"Sign in"}}',
      '[[RMQ Event]] {"action":"click"}',
    );
    expect(recording.view()).toMatchObject({
      status: 'recording',
      steps: [
        '--Open URL-- [[https://shop.test/login]]',
        '--Input value-- [[ann]] --into-- {{auth > Login > user}}',
        '--Click on-- {{web > Common > Sign in}}',
      ],
      errors: ['The recorded "click" has no element.'],
      unplacedElements: ['Sign in'],
    });

    await recording.stop();
    expect(host.written).toEqual([{ pid: host.spawned[0].pid, text: 'stop_recording::_::\n' }]);
    host.spawned[0].handlers.close(0);
    expect(recording.status).toBe('stopped');

    const path = await recording.save('login');
    expect(path).toBe('/p/test/web/login_1.web.tc.zelt');
    expect(host.files.get(path)).toContain('--Click on-- {{web > Common > Sign in}} \n');
    expect(host.files.get('/p/page/web/Common.component.zelt')).toContain('==Sign in;CSS;button.go;;[];[];[];;==');
    expect(host.files.get('/p/page/auth/Login.page.zelt')).toBe(LOGIN_PAGE);
  });

  it('refuses a second launch for the same test and port while the first is opening its browser', async () => {
    const host = new FakeRecorderHost();
    const first = await Recording.start(host, { ...request, testId: 't-guard' }, () => undefined);
    await expect(Recording.start(host, { ...request, testId: 't-guard' }, () => undefined)).rejects.toThrow(
      new RecordingError('Browser launch already in progress for test t-guard'),
    );
    emit(host, 0, '[[RMQ Browser Opened]] {"debugPort":9222}');
    const second = await Recording.start(host, { ...request, testId: 't-guard' }, () => undefined);
    expect(first.status).toBe('recording');
    expect(second.status).toBe('starting');
  });

  it.each([
    ['[[RMQ Missing Browser]]', 'The browser for recording is missing.'],
    ['[[RMQ Error]] Chrome crashed', 'Chrome crashed'],
  ])('shows %s as a failure and frees the launch', async (line, shown) => {
    const host = new FakeRecorderHost();
    const recording = await Recording.start(host, { ...request, testId: `t-fail ${line}` }, () => undefined);
    emit(host, 0, line);
    expect(recording.view()).toMatchObject({ status: 'failed', errors: [shown] });
    await expect(
      Recording.start(host, { ...request, testId: `t-fail ${line}` }, () => undefined),
    ).resolves.toBeTruthy();
  });

  it('shows the page the recorder reports and saves and loads storage states', async () => {
    const host = new FakeRecorderHost();
    host.files.set('/p/storage-states/signed-in.json', '{}');
    const recording = await Recording.start(host, { ...request, testId: 't-state' }, () => undefined);
    emit(host, 0, '[[RMQ Browser Opened]] {}', '[[RMQ PageData]] {"title":"Shop","url":"https://shop.test/"}');
    emit(host, 0, '[[RMQ PageData]] {"html":"<p>"}');
    expect(recording.view().page).toEqual({ title: 'Shop', url: 'https://shop.test/' });

    // The recorder writes the state file when asked; the name is taken, so "_1" is used.
    const answered = recording.saveStorageState('signed-in');
    await new Promise((done) => setTimeout(done, 0));
    expect(host.written.map((entry) => entry.text)).toEqual([
      'get_storage_state::/p/storage-states/signed-in_1.json::\n',
    ]);
    host.files.set('/p/storage-states/signed-in_1.json', '{"cookies":[]}');
    await expect(answered).resolves.toBe('/p/storage-states/signed-in_1.json');
    expect(recording.view().storageStates).toEqual(['storage-states/signed-in_1.json']);

    await recording.loadStorageState('storage-states/signed-in.json');
    expect(host.written.at(-1)?.text).toBe('set_storage_state::/p/storage-states/signed-in.json::\n');
    await expect(recording.saveStorageState('never', 0)).rejects.toThrow(
      'The recorder did not save the storage state storage-states/never.json in 0 s.',
    );
    await expect(recording.saveStorageState('a/b')).rejects.toThrow('A name cannot hold folders');
  });

  it('places a picked element without making a step of it', async () => {
    const host = new FakeRecorderHost();
    host.files.set('/p/page/auth/Login.page.zelt', LOGIN_PAGE);
    const recording = await Recording.start(host, { ...request, testId: 't-pick' }, () => undefined);
    emit(host, 0, '[[RMQ Browser Opened]] {}');
    await recording.pickElement();
    emit(host, 0, '[[RMQ Event]] {"action":"pick","element":{"locator":"#user"}}');
    expect(host.written.map((entry) => entry.text)).toEqual(['pick_element::_::\n']);
    expect(recording.view()).toMatchObject({ steps: [], notes: ['Picked auth > Login > user'] });
    expect(host.tracked.map((entry) => entry.event)).toEqual(['record_steps_clicked', 'pick_element_clicked']);
  });

  it('picks one element with the pickElement word and closes the recorder after it', async () => {
    const host = new FakeRecorderHost();
    const picked = pickOneElement(host, { projectId: 'p-1', url: 'https://shop.test' });
    await new Promise((done) => setTimeout(done, 0));
    expect(host.spawned[0].args.slice(0, 2)).toEqual(['url=https://shop.test', 'pickElement']);
    emit(host, 0, '[[RMQ Event]] {"element":{"locator":"#buy","name":"Buy"}}');
    await expect(picked).resolves.toMatchObject({ locator: '#buy', name: 'Buy' });
    await new Promise((done) => setTimeout(done, 0));
    expect(host.written.map((entry) => entry.text)).toEqual(['stop_recording::_::\n']);
    expect(host.stopped).toEqual([host.spawned[0].pid]);
  });

  it('replays a test into the browser first and forwards the runner’s recorder commands', async () => {
    const host = new FakeRecorderHost();
    await Recording.start(host, { ...request, testId: 't-replay', replayTest: 'test/a.web.tc.zelt' }, () => undefined);
    expect(host.spawned[0].args).toContain('port=9222');
    emit(host, 0, '[[RMQ Browser Opened]] {"debugPort":9333}');
    await new Promise((done) => setTimeout(done, 0));
    expect(host.spawned[1].tool).toBe('cli');
    expect(host.spawned[1].args.slice(-7)).toEqual([
      'run-steps-in-browser',
      '--test',
      'test/a.web.tc.zelt',
      '--debug-port',
      '9333',
      '--run-hooks',
      'true',
    ]);
    emit(host, 1, '[[RMQ Remote-Execution COMMAND add_cookie]] {"name":"sid"}', '[[RMQ Remote-Execution Done]]');
    expect(host.written[0]).toEqual({ pid: host.spawned[0].pid, text: 'add_cookie::{"name":"sid"}::\n' });
    expect(host.stopped).toEqual([host.spawned[1].pid]);
  });

  it('adds the steps recorded after a replay to the end of the replayed test', async () => {
    const host = new FakeRecorderHost();
    host.files.set('/p/test/a.web.tc.zelt', '>>summary: A\n\n\n--Go back-- \n\n');
    const recording = await Recording.start(
      host,
      { ...request, testId: 't-add', replayTest: 'test/a.web.tc.zelt' },
      () => undefined,
    );
    emit(host, 0, '[[RMQ Browser Opened]] {}', '[[RMQ Event]] {"action":"reload"}');
    expect(await recording.save('ignored')).toBe('/p/test/a.web.tc.zelt');
    const text = host.files.get('/p/test/a.web.tc.zelt') ?? '';
    expect(text).toContain('>>summary: A\n');
    expect(text).toContain('--Go back-- \n--Reload page-- \n');
    expect([...host.files.keys()].filter((path) => path.startsWith('/p/test/web'))).toEqual([]);
  });
});

const snapshot = (summaries: string[], status: AgentSnapshot['status'] = 'running'): AgentSnapshot => ({
  steps: summaries.map((summary, index) => ({
    stepNumber: index + 1,
    stepType: 'action',
    summary,
    status: null,
    failureMessage: null,
    thinking: null,
    createdAt: null,
  })),
  status,
  failureReason: null,
  lastEvaluation: null,
  testSessionStatus: null,
});

describe('an agent session', () => {
  it('opens the browser, starts the agent, follows the snapshot and stops by standard input', async () => {
    const host = new FakeRecorderHost();
    host.snapshots = [
      new Error('Kestrafin DB not found at /x'),
      snapshot(['open page']),
      snapshot(['open page', 'log in']),
    ];
    const session = await AgentSession.start(host, { ...request, testId: 'checkout' }, () => undefined, 60_000);
    expect(host.spawned[0].args).toEqual([
      'url=https://shop.test',
      '"chromiumDir=/data/.dependencies"',
      '"port=9222"',
      'targetPath=/data/.target',
      'projId=p-1',
      `"videoPath=/data/.target/p-1/qelo-ai-screen-recordings/checkout-${host.clock}-id-1"`.replace(
        'id-1"',
        'id-1.webm"',
      ),
    ]);
    emit(host, 0, '[[RMQ Browser Opened]] {"debugPort":9222}');
    await new Promise((done) => setTimeout(done, 0));
    expect(host.spawned[1].tool).toBe('kestrafin-agent');
    expect(host.spawned[1].args).toContain('Bearer tok');
    expect(session.view()).toMatchObject({ status: 'running', waiting: 'Kestrafin DB not found at /x' });
    await session.poll();
    await session.poll();
    expect(session.view().snapshot?.steps.map((step) => step.summary)).toEqual(['open page', 'log in']);

    emit(host, 1, '[[kestrafin-agent-event]] {"event":"scenario_started"}');
    await session.stop();
    expect(host.written).toEqual([{ pid: host.spawned[1].pid, text: 'force-stop-test::checkout \n' }]);
    host.spawned[1].handlers.close(0);
    await new Promise((done) => setTimeout(done, 0));
    expect(session.view()).toMatchObject({ status: 'ended', events: ['scenario_started'] });
    expect(host.written.at(-1)).toEqual({ pid: host.spawned[0].pid, text: 'stop_recording::_::\n' });
  });

  it('needs a signed-in user', async () => {
    const host = new FakeRecorderHost();
    host.token = null;
    await expect(AgentSession.start(host, request, () => undefined)).rejects.toThrow(
      'Sign in to start an agent session.',
    );
    expect(host.spawned).toEqual([]);
  });
});

describe('a mobile recording', () => {
  const mobile = { projectFolder: '/p', projectId: 'p-1', testId: 'checkout' };
  it('starts on the device, takes steps from its markers and saves a mobile test case', async () => {
    const host = new FakeRecorderHost();
    host.files.set('/p/test/mobile/checkout.mobile.tc.zelt', 'kept');
    const recording = await Recording.start(
      host,
      { ...mobile, mobile: { os: 'Android', appPath: '/apps/shop.apk', app: 'shop' } },
      () => undefined,
    );
    expect(host.spawned[0].args).toEqual([
      '',
      '"chromiumDir=/data/.dependencies"',
      'targetPath=/data/.target',
      'projId=p-1',
      'mobile=android',
      'appPath=/apps/shop.apk',
    ]);
    expect(recording.view()).toMatchObject({ kind: 'mobile', status: 'starting' });
    emit(
      host,
      0,
      '[[RMQ Mobile Opened]] {"device":"Pixel 7","os":"android"}',
      '[[RMQ Mobile State]] {"state":"recording","screen":"Login"}',
      '[[RMQ Mobile State]] {"event":{"action":"tap","element":{"locator":"login","locatorType":"accessibilityId","name":"Log in"}}}',
      '[[RMQ Event]] {"action":"back"}',
      '[[RMQ Mobile Recorder FILE]] /data/.target/p-1/rec.json',
      '[RECORDER-ERROR] lost the screen for a moment',
    );
    expect(recording.view()).toMatchObject({
      status: 'recording',
      device: 'Pixel 7 · android',
      mobileState: 'recording · Login',
      steps: ['--Tap on-- {{mobile > Common > Log in}}', '--Press back button--'],
      recordingFile: '/data/.target/p-1/rec.json',
      errors: ['lost the screen for a moment'],
      unplacedElements: ['Log in'],
    });
    await recording.stop();
    host.spawned[0].handlers.close(0);
    const path = await recording.save('checkout');
    expect(path).toBe('/p/test/mobile/checkout_1.mobile.tc.zelt');
    const saved = host.files.get(path) ?? '';
    expect(saved).toContain('>>mobileApp: shop\n>>mobileOs: android\n');
    expect(saved).toContain('--Tap on-- {{mobile > Common > Log in}} \n');
    expect(host.files.get('/p/page/mobile/Common.mcomponent.zelt')).toContain('==Log in;accessibilityId;login;');
    expect(host.files.get('/p/test/mobile/checkout.mobile.tc.zelt')).toBe('kept');
  });

  it('says the device never opened when the recorder ends first, and refuses a replay', async () => {
    const host = new FakeRecorderHost();
    const recording = await Recording.start(host, { ...mobile, mobile: { os: 'ios' } }, () => undefined);
    host.spawned[0].handlers.close(3);
    expect(recording.view()).toMatchObject({
      status: 'failed',
      errors: ['The recorder ended before the device opened (exit code 3).'],
    });
    await expect(
      Recording.start(host, { ...mobile, replayTest: 'test/a.web.tc.zelt', mobile: { os: 'ios' } }, () => undefined),
    ).rejects.toThrow('Steps can be replayed before recording only in a browser.');
  });
});
