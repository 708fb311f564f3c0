import { afterEach, describe, expect, it, vi } from 'vitest';
import { USER_PREFERENCE_FILE } from '../../formats/preferences';
import { APP_DATA, MemoryFiles, mockProgram } from '../../test/fixtures';
import { startUp } from './startup';
import { createSessionStore, savePreferencesOnChange } from './store';

const userFile = `${APP_DATA}/.preferences/${USER_PREFERENCE_FILE}`;
const shop = { name: 'Shop', path: '/work/shop', project_uniq_id: 'p1' };

function pingAnswers(status: number, body: object) {
  return vi
    .spyOn(window, 'fetch')
    .mockImplementation(async () => new Response(JSON.stringify(body), { status }) as unknown as Response);
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('start-up', () => {
  it.each([
    {
      name: 'an unsupported version blocks with the download text',
      minimum: '1.10.0',
      token: { access_token: 'a' },
      ping: [200, { user: { name: 'Ann' } }] as const,
      lastOpen: '',
      screen: {
        kind: 'blocked',
        message:
          'The current version 1.4.35 is no longer supported. Please download the latest version of the Kestrafin IDE.',
      },
    },
    {
      name: 'no stored token signs out at the back end and shows the sign-in',
      minimum: '',
      token: {},
      ping: [200, {}] as const,
      lastOpen: '',
      screen: { kind: 'login', connectionError: false },
    },
    {
      name: 'a signed-in user goes to the project picker',
      minimum: '1.4.35',
      token: { access_token: 'a' },
      ping: [200, { user: { name: 'Ann' } }] as const,
      lastOpen: '',
      screen: { kind: 'picker' },
    },
    {
      name: 'a signed-in user returns to the project open last time',
      minimum: '',
      token: { access_token: 'a' },
      ping: [200, { user: { name: 'Ann' } }] as const,
      lastOpen: shop.path,
      screen: { kind: 'workspace', project: shop },
    },
    {
      name: 'a refused ping shows the sign-in',
      minimum: '',
      token: { access_token: 'a' },
      ping: [401, { message: 'expired' }] as const,
      lastOpen: '',
      screen: { kind: 'login', connectionError: false },
    },
  ])('$name', async ({ minimum, token, ping, lastOpen, screen }) => {
    const files = new MemoryFiles({ [userFile]: JSON.stringify({ lastOpenProject: lastOpen, projects: [shop] }) });
    const { transport } = mockProgram(
      {
        get_ide_min_version: () => minimum,
        reset_ping_values: () => null,
        read_token: () => token,
        save_token: () => null,
        log_out: () => null,
        ping: () => '',
      },
      files,
    );
    pingAnswers(ping[0], ping[1]);
    const store = createSessionStore();
    await startUp(store);
    expect(store.getState().screen).toEqual(screen);
    expect(store.getState().version).toBe('1.4.35');
    expect(transport.callsOf('log_out')).toHaveLength('access_token' in token ? 0 : 1);
  });

  it('a stored sign-in with the service unreachable opens the last local project, the sign-in not yet known', async () => {
    const files = new MemoryFiles({ [userFile]: JSON.stringify({ lastOpenProject: shop.path, projects: [shop] }) });
    mockProgram(
      {
        get_ide_min_version: () => {
          throw new Error('connection refused');
        },
        reset_ping_values: () => null,
        read_token: () => ({ access_token: 'a' }),
        ping: () => '',
      },
      files,
    );
    vi.spyOn(window, 'fetch').mockRejectedValue(new TypeError('Load failed'));
    const store = createSessionStore();
    await startUp(store);
    expect(store.getState().screen).toEqual({ kind: 'workspace', project: shop });
    expect(store.getState().connection).toBe('offline');
    expect(store.getState().user).toBeNull();
  });

  it('writes the default preferences when there are none, and saves each later change once', async () => {
    const files = new MemoryFiles();
    mockProgram(
      { get_ide_min_version: () => '', reset_ping_values: () => null, read_token: () => null, log_out: () => null },
      files,
    );
    const store = createSessionStore();
    const saved: string[] = [];
    savePreferencesOnChange(store, async (preferences) => void saved.push(preferences.theme));
    await startUp(store);
    expect(JSON.parse(files.files.get(userFile)!)).toMatchObject({ theme: 'dark', projects: [] });
    expect(saved).toEqual([]);

    store.getState().updatePreferences((current) => ({ ...current, theme: 'light' }));
    store.getState().openDialog({ kind: 'about' });
    expect(saved).toEqual(['light']);
    expect(document.documentElement.dataset.theme).toBe('light');
  });
});
