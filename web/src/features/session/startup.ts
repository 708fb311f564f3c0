// The start-up sequence: preferences, the version gate, the architecture warning, then the
// sign-in check. A plain function over the store, so tests drive it with the mock transport.
import * as account from '../../backend/account';
import { errorText } from '../../backend/errors';
import * as platform from '../../backend/platform';
import { architectureWarning } from '../../formats/architecture';
import { checkMinimumVersion } from '../../formats/version';
import { loadUserPreferences } from '../../services/preferenceFiles';
import { checkSignIn } from '../../services/productService';
import { notify } from '../../ui';
import type { SessionStore } from './store';

/** The sign-in check at start-up and after an empty `login_complete`. */
export async function runSignInCheck(store: SessionStore): Promise<void> {
  const result = await checkSignIn();
  if (result.kind === 'signed-in') store.getState().signedIn(result.user);
  // Only a user with a stored sign-in gets a connection error: the sign-in is not known yet.
  else if (result.kind === 'connection-error') store.getState().unreachable();
  else store.getState().show({ kind: 'login', connectionError: false });
}

// Only macOS runs programs built for another architecture (through translation); a failed
// question shows nothing.
async function warnOnArchitectureMismatch(): Promise<void> {
  if ((await platform.osPlatform().catch(() => '')) !== 'darwin') return;
  const check = await platform.systemArchitecture().catch(() => null);
  if (check?.differ) notify(architectureWarning(check), 'warning');
}

export interface StartUpHooks {
  /** Called once the program's version is known (crash reports follow it). */
  onVersion?: (version: string, disableHealthCheck: boolean | undefined) => void;
  /** Called once the version gate let the program start, before the sign-in check. */
  afterGate?: () => void;
  checkSignIn?: (store: SessionStore) => Promise<void>;
}

export async function startUp(store: SessionStore, hooks: StartUpHooks = {}): Promise<void> {
  try {
    const loaded = await loadUserPreferences().catch((error) => {
      notify(`Preferences could not be read: ${errorText(error)}`);
      return null;
    });
    if (loaded) store.getState().loaded(loaded);
    const version = await platform.programVersion();
    store.getState().setVersion(version);
    hooks.onVersion?.(version, loaded?.disableHealthCheck);
    const gate = await checkMinimumVersion(version, account.getIdeMinVersion);
    if (!gate.supported) return store.getState().show({ kind: 'blocked', message: gate.message });
    void warnOnArchitectureMismatch();
    hooks.afterGate?.();
    await (hooks.checkSignIn ?? runSignInCheck)(store);
  } catch (error) {
    notify(errorText(error));
    store.getState().show({ kind: 'login', connectionError: false });
  }
}
