// The program-wide state: which screen shows, who is signed in, the user preferences and the
// open dialog. Preference changes are saved by one subscriber, never by the actions.
import { createStore, useStore } from 'zustand';
import * as account from '../../backend/account';
import { errorText } from '../../backend/errors';
import { clampZoom, type UserPreferences } from '../../formats/preferences';
import type { LoginState } from '../../formats/loginState';
import { saveUserPreferences } from '../../services/preferenceFiles';
import { clearNotice, notify } from '../../ui';
import { isLocalProject, type LocalProject } from '../projects';

export type Screen =
  | { kind: 'starting' }
  | { kind: 'blocked'; message: string }
  | { kind: 'login'; connectionError: boolean }
  | { kind: 'picker' }
  | { kind: 'workspace'; project: LocalProject };

export type Dialog =
  | { kind: 'new-file' }
  | { kind: 'open-file' }
  | { kind: 'about' }
  | { kind: 'settings' }
  | { kind: 'reset' }
  | { kind: 'issue'; systemInfo: string; logFile: string }
  | null;

export type User = Record<string, unknown>;

/** The notice of an unreachable service; it goes when the service answers again. */
export const SERVICE_UNREACHABLE = 'The Kestrafin service could not be reached.';

/** Whether the account service answered the last question: local projects work either way. */
export type Connection = 'online' | 'offline';

export interface SessionState {
  screen: Screen;
  user: User | null;
  preferences: UserPreferences | null;
  version: string;
  dialog: Dialog;
  connection: Connection;
  /** Who an issue report is sent as. */
  requester: string;

  show(screen: Screen): void;
  setVersion(version: string): void;
  /** Takes the loaded preferences (not saved again). */
  loaded(preferences: UserPreferences): void;
  /** Changes the latest preferences, so quick successive changes never undo each other. */
  updatePreferences(change: (current: UserPreferences) => UserPreferences): void;
  signedIn(user: User): void;
  /**
   * The service could not be reached for a user who has signed in before: the sign-in is not
   * known, not failed, so the local projects stay open to them.
   */
  unreachable(): void;
  /** A `login_complete` notice from the back end's periodic check. */
  loginNotice(state: LoginState, runSignInCheck: () => void): void;
  openProject(project: LocalProject): void;
  /** Takes a project off the recent list; its folder is left alone. */
  forgetProject(path: string): void;
  /** Points a recent project at the folder it was moved to. */
  relocateProject(path: string, folder: string): void;
  closeProject(): void;
  logOut(): Promise<void>;
  openDialog(dialog: Exclude<Dialog, null>): void;
  closeDialog(): void;
  setRequester(name: string): void;
}

/** The last local project, when it is the one the preferences say was open. */
function lastOpenProject(preferences: UserPreferences | null): LocalProject | null {
  const found = preferences?.projects.find(
    (project) => isLocalProject(project) && project.path === preferences.lastOpenProject,
  );
  return isLocalProject(found) ? found : null;
}

export function createSessionStore() {
  return createStore<SessionState>()((set, get) => {
    // The service answered: its outage notice goes.
    const reachable = () => {
      clearNotice(SERVICE_UNREACHABLE);
      set({ connection: 'online' });
    };
    return {
      screen: { kind: 'starting' },
      user: null,
      preferences: null,
      version: '',
      dialog: null,
      connection: 'online',
      requester: '',

      show: (screen) => set({ screen }),
      setVersion: (version) => set({ version }),
      loaded: (preferences) => set({ preferences }),
      updatePreferences(change) {
        const current = get().preferences;
        if (current) set({ preferences: change(current) });
      },
      signedIn(user) {
        reachable();
        const screen = get().screen.kind;
        if (screen === 'picker' || screen === 'workspace') return set({ user });
        const project = lastOpenProject(get().preferences);
        set({ user, screen: project ? { kind: 'workspace', project } : { kind: 'picker' } });
      },
      unreachable() {
        set({ connection: 'offline' });
        const screen = get().screen.kind;
        // The picker says so itself, with a Retry; elsewhere a notice says it once.
        if (screen === 'workspace') return notify(SERVICE_UNREACHABLE);
        if (screen === 'picker') return;
        const project = lastOpenProject(get().preferences);
        set({ screen: project ? { kind: 'workspace', project } : { kind: 'picker' } });
      },
      loginNotice(state, runSignInCheck) {
        const screen = get().screen.kind;
        // The version screen stays whatever the sign-in says; start-up runs its own check.
        const signInShown = screen !== 'blocked' && screen !== 'starting';
        if (state.kind === 'signed-in') {
          if (screen === 'login') get().signedIn(state.user);
          else {
            reachable();
            set({ user: state.user });
          }
        } else if (state.kind === 'signed-out') {
          reachable();
          set({ user: null });
          if (signInShown) set({ screen: { kind: 'login', connectionError: false } });
        } else if (state.kind === 'connection-error') {
          if (screen === 'login') set({ screen: { kind: 'login', connectionError: true } });
          else if (signInShown) get().unreachable();
        } else if (state.kind === 'check' && signInShown) {
          runSignInCheck();
        }
      },
      openProject(project) {
        get().updatePreferences((current) => ({
          ...current,
          lastOpenProject: project.path,
          projects: [
            project,
            ...current.projects.filter((entry) => !isLocalProject(entry) || entry.path !== project.path),
          ],
        }));
        set({ screen: { kind: 'workspace', project } });
      },
      forgetProject(path) {
        get().updatePreferences((current) => ({
          ...current,
          lastOpenProject: current.lastOpenProject === path ? '' : current.lastOpenProject,
          projects: current.projects.filter((entry) => !isLocalProject(entry) || entry.path !== path),
        }));
      },
      relocateProject(path, folder) {
        get().updatePreferences((current) => ({
          ...current,
          projects: current.projects
            .filter((entry) => !isLocalProject(entry) || entry.path !== folder)
            .map((entry) => (isLocalProject(entry) && entry.path === path ? { ...entry, path: folder } : entry)),
        }));
      },
      closeProject() {
        get().updatePreferences((current) => ({ ...current, lastOpenProject: '' }));
        set({ screen: { kind: 'picker' } });
      },
      async logOut() {
        await account.logOut().catch((error) => notify(errorText(error)));
        set({ user: null, screen: { kind: 'login', connectionError: false } });
      },
      openDialog: (dialog) => set({ dialog }),
      closeDialog: () => set({ dialog: null }),
      setRequester: (requester) => set({ requester }),
    };
  });
}

export type SessionStore = ReturnType<typeof createSessionStore>;

/** The page's look follows the preferences: theme and zoom. */
export function applyLook(preferences: UserPreferences): void {
  document.documentElement.dataset.theme = preferences.theme === 'light' ? 'light' : 'dark';
  document.documentElement.style.setProperty('--zoom', String(clampZoom(preferences.zoomLevel)));
}

/**
 * The one place the user preferences are written: every change after loading is saved (and
 * applied to the page); a failed save is shown.
 */
export function savePreferencesOnChange(store: SessionStore, save = saveUserPreferences): () => void {
  return store.subscribe((state, previous) => {
    if (!state.preferences || state.preferences === previous.preferences) return;
    applyLook(state.preferences);
    if (previous.preferences === null) return;
    save(state.preferences).catch((error) => notify(`Preferences not saved: ${errorText(error)}`));
  });
}

export const sessionStore = createSessionStore();
savePreferencesOnChange(sessionStore);

export function useSession<T>(select: (state: SessionState) => T): T {
  return useStore(sessionStore, select);
}
