// The back end's and the menu's events, each turned into a store action.
import { errorText } from '../../backend/errors';
import { onAppEvent, type AppEvent } from '../../backend/events';
import * as files from '../../backend/files';
import * as platform from '../../backend/platform';
import { parseLoginComplete } from '../../formats/loginState';
import { interfaceConfig } from '../../services/config';
import { debugLog } from '../../services/debugLog';
import { notify } from '../../ui';
import { workspaceStore } from '../workspace';
import { menuGate } from './gates';
import { runSignInCheck } from './startup';
import type { SessionStore } from './store';

function systemInfoText(payload: unknown): string {
  return typeof payload === 'string' ? payload : JSON.stringify(payload ?? '');
}

/** Who an issue report is sent as: the signed-in user's name, else this computer's. */
async function requesterName(store: SessionStore): Promise<string> {
  const name = store.getState().user?.name;
  if (typeof name === 'string' && name) return name;
  return platform.machineName().catch(() => '');
}

/** Follows the events until the returned function is called. */
export function followAppEvents(store: SessionStore): () => void {
  const stops: Promise<() => void>[] = [];
  // Menu events go through the gates of the screen they arrive on.
  const on = (event: AppEvent, handler: (payload: unknown) => void) =>
    stops.push(
      onAppEvent(event, (payload) => {
        const decision = event === 'login_complete' ? null : menuGate(store.getState().screen.kind, event);
        if (decision?.kind === 'notice') notify(decision.text, 'info');
        if (!decision || decision.kind === 'run') handler(payload);
      }),
    );
  const state = () => store.getState();
  const project = () => {
    const screen = state().screen;
    return screen.kind === 'workspace' ? screen.project : null;
  };

  on('login_complete', (payload) => state().loginNotice(parseLoginComplete(payload), () => void runSignInCheck(store)));
  on('new_file', () => {
    if (project() && !state().dialog) state().openDialog({ kind: 'new-file' });
  });
  on('open_file', () => {
    const open = project();
    if (!open || state().dialog) return;
    state().openDialog({ kind: 'open-file' });
    files
      .chooseFile('Open file', open.path, [{ name: 'Kestrafin files', extensions: ['zelt', 'json', 'csv'] }])
      .then((chosen) => {
        if (chosen) void workspaceStore.getState().openFile(chosen);
      })
      .catch((error) => notify(errorText(error)))
      .finally(() => state().closeDialog());
  });
  on('close_project', () => state().closeProject());
  on('open_project', () => state().closeProject());
  on('reset_dependency', () => state().openDialog({ kind: 'reset' }));
  on('documentation', () => void platform.openExternal(interfaceConfig.docsUrl).catch((e) => notify(errorText(e))));
  on('enable_debug_mode', () => {
    if (!debugLog.enabled) {
      debugLog.start();
      notify('Debug mode is on: logs are collected until you share them.', 'info');
    }
  });
  on('about', () => state().openDialog({ kind: 'about' }));
  on('report_issue', (payload) => {
    void requesterName(store).then(state().setRequester);
    state().openDialog({ kind: 'issue', systemInfo: systemInfoText(payload), logFile: '' });
  });
  on('share_debug_logs', (payload) => {
    const systemInfo = systemInfoText(payload);
    void requesterName(store).then(state().setRequester);
    debugLog
      .finish()
      .then((logFile) => state().openDialog({ kind: 'issue', systemInfo, logFile }))
      .catch((error) => notify(`Debug logs not written: ${errorText(error)}`));
  });
  return () => {
    for (const stop of stops) void stop.then((unlisten) => unlisten());
  };
}

/** Resetting dependencies: close the project, delete the helper programs and start again. */
export async function resetDependencies(store: SessionStore): Promise<void> {
  store.getState().closeProject();
  try {
    const data = await files.appDataFolder();
    for (const folder of ['.dependencies', '.target']) {
      const target = await files.joinPath(data, folder);
      if (await files.exists(target)) await files.removeFolder(target);
    }
    await platform.relaunch();
  } catch (error) {
    notify(`Reset failed: ${errorText(error)}`);
  }
}
