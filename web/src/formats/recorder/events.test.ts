import { describe, expect, it } from 'vitest';
import { emptyElement, writeStepLine, type PageElement } from '../steps';
import { ElementPlacer, RECORDING_TARGETS, RecordedEventError, elementNameOf, stepOfEvent } from './events';

const known: PageElement = { ...emptyElement('user'), locatorType: 'CSS', locator: '#user' };
const placerWithLogin = () =>
  new ElementPlacer([
    { pagePath: 'auth > Login', elements: [known] },
    { pagePath: 'web > Common', elements: [{ ...emptyElement('submit'), locatorType: 'CSS', locator: '.old' }] },
  ]);

describe('recorded events into steps', () => {
  it.each([
    [{ action: 'navigate', url: 'https://shop.test' }, '--Open URL-- [[https://shop.test]] '],
    [{ action: 'click', element: { locator: '#user' } }, '--Click on-- {{auth > Login > user}} '],
    [
      { action: 'input', value: 'ann', element: { locator: '#user', locatorType: 'CSS' } },
      '--Input value-- [[ann]] --into-- {{auth > Login > user}} ',
    ],
    [{ action: 'press', keys: 'Enter' }, '--Press keys-- [[Enter]] '],
    [{ action: 'back' }, '--Go back-- '],
    [{ action: 'switch_to_tab_title', values: ['Cart'] }, '--Switch to tab titled-- [[Cart]] '],
  ])('%j', (event, line) => {
    expect(writeStepLine(stepOfEvent(event, placerWithLogin()))).toBe(line);
  });

  it('puts new elements on the named page when the project has it, else on the common component', () => {
    const placer = placerWithLogin();
    const first = stepOfEvent(
      { action: 'click', element: { locator: '#go', name: 'Sign in', page: 'auth > Login' } },
      placer,
    );
    const second = stepOfEvent(
      { action: 'click', element: { locator: 'button.buy', name: 'submit', page: 'shop > Cart' } },
      placer,
    );
    const again = stepOfEvent({ action: 'hover', element: { locator: 'button.buy' } }, placer);
    expect([first, second, again].map((step) => writeStepLine(step))).toEqual([
      '--Click on-- {{auth > Login > Sign in}} ',
      // "submit" is taken on the common component: the new one gets the next free name.
      '--Click on-- {{web > Common > submit_1}} ',
      '--Hover on-- {{web > Common > submit_1}} ',
    ]);
    expect([...placer.added.keys()]).toEqual(['auth > Login', 'web > Common']);
    expect(placer.added.get('web > Common')?.map((e) => [e.name, e.locatorType, e.locator])).toEqual([
      ['submit_1', 'CSS', 'button.buy'],
    ]);
  });

  it.each([
    [{ locator: '#a', name: 'Log in; now > later' }, 'Log in_now_later'],
    [{ locator: 'div > a', labels: ['Buy {now}'] }, 'Buy_now'],
    [{ locator: ';;;' }, 'element'],
  ])('names %j safely for element lines and references', (element, name) => {
    expect(elementNameOf(element)).toBe(name);
  });

  it.each([[{ action: 'click' }], [{ action: 'drag', element: { locator: '#a' } }], [{ action: 'no_such_step' }]])(
    'refuses %j with a clear error',
    (event) => {
      expect(() => stepOfEvent(event, placerWithLogin())).toThrow(RecordedEventError);
    },
  );
});

describe('mobile recorder actions into steps', () => {
  const loginButton: PageElement = { ...emptyElement('login'), locatorType: 'accessibilityId', locator: 'login' };
  const placer = () =>
    new ElementPlacer([{ pagePath: 'app > Login', elements: [loginButton] }], RECORDING_TARGETS.mobile.commonPath);
  it.each([
    [
      { action: 'tap', element: { locator: 'login', locatorType: 'accessibilityId' } },
      '--Tap on-- {{app > Login > login}} ',
    ],
    [
      { action: 'input', value: 'ann', element: { locator: 'login', locatorType: 'accessibilityId' } },
      '--Input value-- [[ann]] --into-- {{app > Login > login}} ',
    ],
    [
      { action: 'long_press', duration: 800, element: { locator: 'login', locatorType: 'accessibilityId' } },
      '--Tap and hold on-- {{app > Login > login}} --for-- [[800]] --milliseconds-- ',
    ],
    [{ action: 'back' }, '--Press back button-- '],
    [{ action: 'tap_at_point', x: 10, y: 20 }, '--Tap at x-- [[10]] --y-- [[20]] '],
    [{ action: 'hide_keyboard' }, '--Hide keyboard-- '],
  ])('%j', (event, line) => {
    expect(writeStepLine(stepOfEvent(event, placer(), 'mobile'))).toBe(line);
  });

  it('puts an element no page has on the mobile common component, with its system', () => {
    const recorder = placer();
    const step = stepOfEvent(
      { action: 'swipe_up', element: { locator: '//list', locatorType: 'XPATH', name: 'list', os: 'android' } },
      recorder,
      'mobile',
    );
    expect(writeStepLine(step)).toBe('--Swipe up on-- {{mobile > Common > list}} ');
    expect(recorder.added.get('mobile > Common')?.map((e) => [e.name, e.locatorType, e.os])).toEqual([
      ['list', 'XPATH', 'android'],
    ]);
  });

  it.each([[{ action: 'tap' }], [{ action: 'no_such_gesture' }]])('refuses %j with a clear error', (event) => {
    expect(() => stepOfEvent(event, placer(), 'mobile')).toThrow(RecordedEventError);
  });
});
