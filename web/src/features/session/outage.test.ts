import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { LoginState } from '../../formats/loginState';
import { SERVICE_UNREACHABLE, createSessionStore, type Screen } from './store';

const notices = vi.hoisted(() => ({ shown: [] as string[], cleared: [] as string[] }));
vi.mock('../../ui', () => ({
  notify: (text: string) => void notices.shown.push(text),
  clearNotice: (text: string) => void notices.cleared.push(text),
}));

const shop = { name: 'Shop', path: '/work/shop', project_uniq_id: 'p1' };
const down: LoginState = { kind: 'connection-error' };
const back: LoginState = { kind: 'signed-in', user: { name: 'Ann' } };
const refused: LoginState = { kind: 'signed-out' };

beforeEach(() => {
  notices.shown = [];
  notices.cleared = [];
});

describe('the service going down and coming back', () => {
  it.each<{
    name: string;
    from: Screen;
    states: LoginState[];
    screen: Screen;
    connection: string;
    shown: number;
    cleared: boolean;
  }>([
    {
      name: 'in a project: one notice per outage, cleared when the service answers again',
      from: { kind: 'workspace', project: shop },
      states: [down, down, back],
      screen: { kind: 'workspace', project: shop },
      connection: 'online',
      shown: 2, // one toast: notices of one text show once
      cleared: true,
    },
    {
      name: 'on the picker: the picker shows the outage itself',
      from: { kind: 'picker' },
      states: [down],
      screen: { kind: 'picker' },
      connection: 'offline',
      shown: 0,
      cleared: false,
    },
    {
      name: 'a refused sign-in after an outage clears its notice and asks for the sign-in',
      from: { kind: 'workspace', project: shop },
      states: [down, refused],
      screen: { kind: 'login', connectionError: false },
      connection: 'online',
      shown: 1,
      cleared: true,
    },
    {
      name: 'on the sign-in screen the screen says it',
      from: { kind: 'login', connectionError: false },
      states: [down],
      screen: { kind: 'login', connectionError: true },
      connection: 'online',
      shown: 0,
      cleared: false,
    },
  ])('$name', ({ from, states, screen, connection, shown, cleared }) => {
    const store = createSessionStore();
    store.getState().show(from);
    for (const state of states) store.getState().loginNotice(state, () => undefined);
    expect(store.getState().screen).toEqual(screen);
    expect(store.getState().connection).toBe(connection);
    expect(notices.shown).toEqual(Array(shown).fill(SERVICE_UNREACHABLE));
    expect(notices.cleared.includes(SERVICE_UNREACHABLE)).toBe(cleared);
  });

  it('at start, an unreachable service still opens the local projects: the last one, else the picker', () => {
    const store = createSessionStore();
    store.getState().loaded({ lastOpenProject: shop.path, projects: [shop] } as never);
    store.getState().unreachable();
    expect(store.getState().screen).toEqual({ kind: 'workspace', project: shop });
    expect(store.getState().connection).toBe('offline');

    const fresh = createSessionStore();
    fresh.getState().loaded({ lastOpenProject: '', projects: [shop] } as never);
    fresh.getState().unreachable();
    expect(fresh.getState().screen).toEqual({ kind: 'picker' });
  });

  it('Remove and Locate change the recent list only', () => {
    const store = createSessionStore();
    const other = { name: 'Admin', path: '/work/admin', project_uniq_id: 'p2' };
    store.getState().loaded({ lastOpenProject: shop.path, projects: [shop, other] } as never);
    store.getState().relocateProject(shop.path, '/moved/shop');
    expect(store.getState().preferences?.projects).toEqual([{ ...shop, path: '/moved/shop' }, other]);
    store.getState().forgetProject(other.path);
    store.getState().forgetProject('/moved/shop');
    expect(store.getState().preferences?.projects).toEqual([]);
  });
});
