import { describe, expect, it } from 'vitest';
import type { MenuEvent } from '../../backend/events';
import { OPEN_PROJECT_FIRST, SIGN_IN_FIRST, gatesPassed, menuGate, type ScreenKind } from './gates';

describe('menu gates', () => {
  const run = { kind: 'run' };
  const ignore = { kind: 'ignore' };
  const signIn = { kind: 'notice', text: SIGN_IN_FIRST };
  const openProject = { kind: 'notice', text: OPEN_PROJECT_FIRST };
  const table: [ScreenKind, MenuEvent, unknown][] = [
    ['starting', 'open_project', ignore],
    ['blocked', 'open_project', ignore],
    ['blocked', 'close_project', ignore],
    ['blocked', 'new_file', ignore],
    ['login', 'open_project', signIn],
    ['login', 'close_project', signIn],
    ['login', 'open_file', signIn],
    ['picker', 'open_project', run],
    ['picker', 'close_project', run],
    ['picker', 'new_file', openProject],
    ['picker', 'open_file', openProject],
    ['workspace', 'new_file', run],
    ['workspace', 'open_file', run],
    ['workspace', 'close_project', run],
    ['login', 'about', run],
    ['blocked', 'report_issue', run],
  ];
  it.each(table)('on %s, %s', (screen, event, expected) => {
    expect(menuGate(screen, event)).toEqual(expected);
  });

  it('counts the gates as passed only on the picker and in a project', () => {
    const screens: ScreenKind[] = ['starting', 'blocked', 'login', 'picker', 'workspace'];
    expect(screens.filter(gatesPassed)).toEqual(['picker', 'workspace']);
  });
});
