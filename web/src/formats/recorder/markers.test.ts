import { describe, expect, it } from 'vitest';
import { mobileStateOf, pageDataOf, readAgentEvent, readRecorderLine, readVectorResult } from './markers';

describe('recorder output lines', () => {
  it.each([
    ['[[RMQ Browser Opened]] {"debugPort":9222}', { kind: 'browserOpened', debugPort: 9222 }],
    ['[[RMQ Browser Opened]]', { kind: 'browserOpened', debugPort: null }],
    [
      '[12:00] [[RMQ Event]] {"action":"click","element":{"locator":"a::after"}}',
      { kind: 'event', event: { action: 'click', element: { locator: 'a::after' } } },
    ],
    ['[[RMQ Event]] broken', { kind: 'other', text: '[[RMQ Event]] broken' }],
    [
      '[[RMQ Browser Event]] {"event":"tab_added","index":1}',
      { kind: 'browserEvent', event: 'tab_added', data: { event: 'tab_added', index: 1 } },
    ],
    ['[[RMQ PageData]] {"title":"Shop"}', { kind: 'pageData', data: { title: 'Shop' } }],
    ['[[RMQ Dependencies Downloaded]]', { kind: 'dependenciesDownloaded' }],
    ['[[RMQ Missing Browser]]', { kind: 'failure', message: 'The browser for recording is missing.' }],
    ['[[RMQ Error]] page crashed', { kind: 'failure', message: 'page crashed' }],
    ['[[RMQ Recorder Failure]]', { kind: 'failure', message: 'The recorder failed.' }],
    ['[RECORDER-ERROR] no device', { kind: 'failure', message: 'no device' }],
    ['[[RMQ Video Path]] /t/v.webm', { kind: 'videoPath', path: '/t/v.webm' }],
    ['[[RMQ Mobile Opened]] {"os":"android"}', { kind: 'mobileOpened', data: { os: 'android' } }],
    ['[[RMQ Mobile State]] {"screen":"Home"}', { kind: 'mobileState', data: { screen: 'Home' } }],
    ['[[RMQ Mobile Recorder FILE]] /t/rec.json', { kind: 'mobileFile', path: '/t/rec.json' }],
    ['plain log', { kind: 'other', text: 'plain log' }],
  ])('%s', (line, expected) => {
    expect(readRecorderLine(line)).toEqual(expected);
  });

  it.each([
    [
      '[[kestrafin-agent-event]] {"event":"scenario_started","id":1}',
      { event: 'scenario_started', data: { event: 'scenario_started', id: 1 } },
    ],
    ['[[kestrafin-agent-event]] {"id":1}', null],
    ['something else', null],
  ])('agent line %s', (line, expected) => {
    expect(readAgentEvent(line)).toEqual(expected);
  });

  it.each([
    ['log\n[[RESULT]] {"status":0,"data":[{"name":"login"}]}\n', { ok: true, data: [{ name: 'login' }] }],
    ['[[RESULT]] {"status":1,"data":"index missing"}', { ok: false, error: 'index missing' }],
    ['[[RESULT]] nope', { ok: false, error: 'The search tool gave an answer that could not be read.' }],
    ['nothing', { ok: false, error: 'The search tool gave no answer.' }],
  ])('vector answer %j', (output, expected) => {
    expect(readVectorResult(output)).toEqual(expected);
  });

  it.each([
    [
      { title: 'Shop', url: 'https://shop.test/' },
      { title: 'Shop', url: 'https://shop.test/' },
    ],
    [{ href: 'https://shop.test/cart' }, { title: '', url: 'https://shop.test/cart' }],
    [{ html: '<p>' }, null],
    ['Shop', null],
  ])('page data %j', (data, page) => expect(pageDataOf(data)).toEqual(page));

  it.each([
    [
      { device: 'Pixel 7', os: 'android', app: 'shop.apk' },
      { event: null, text: 'Pixel 7 · android · shop.apk' },
    ],
    [
      { state: 'recording', screen: 'Login' },
      { event: null, text: 'recording · Login' },
    ],
    [
      { event: { action: 'tap' }, screen: 'Login' },
      { event: { action: 'tap' }, text: 'Login' },
    ],
    [{ action: 'back' }, { event: { action: 'back' }, text: '' }],
    [null, { event: null, text: '' }],
  ])('mobile state %j', (data, state) => expect(mobileStateOf(data)).toEqual(state));
});
