import { useCallback, useEffect, useRef, useState } from 'react';
import * as account from './backend/account';
import { errorText } from './backend/errors';
import { emitAppEvent, onAppEvent, type AppEvent } from './backend/events';
import * as files from './backend/files';
import * as platform from './backend/platform';
import { interfaceConfig } from './services/config';
import { checkMinimumVersion } from './formats/version';
import { architectureWarning } from './formats/architecture';
import { crashReportSettings } from './services/crashReportSettings';
import { clampZoom, type UserPreferences } from './formats/preferences';
import { parseLoginComplete } from './formats/loginState';
import { loadUserPreferences, saveUserPreferences } from './services/preferenceFiles';
import { checkSignIn } from './services/productService';
import { debugLog } from './services/debugLog';
import { notify as showNotice, Toasts, type NoticeKind } from './ui';
import {
  AboutDialog,
  ConfirmDialog,
  IssueReportDialog,
  Login,
  RESET_DEPENDENCY_TEXT,
  SettingsDialog,
  menuGate,
} from './features/session';
import { ProjectPicker, isLocalProject, type LocalProject } from './features/projects';
import { NewFileDialog, Workspace } from './features/workspace';
import { DependenciesDock, RunsDock, installRunnerHost, shellRunnerHost } from './features/runner';

type Screen =
  | { kind: 'starting' }
  | { kind: 'blocked'; message: string }
  | { kind: 'login'; connectionError: boolean }
  | { kind: 'picker' }
  | { kind: 'workspace'; project: LocalProject };

type Dialog =
  | { kind: 'new-file' }
  | { kind: 'open-file' }
  | { kind: 'about' }
  | { kind: 'settings' }
  | { kind: 'reset' }
  | { kind: 'issue'; systemInfo: string; logFile: string }
  | null;

// The crash-report client is its own chunk, loaded only when reports are to be sent. It
// follows the setting: turned off, it stops at once; turned on again, it starts again.
// The helper programs are installed, checked and run through the program itself.
const runner = installRunnerHost(shellRunnerHost());

let crashReporting: Promise<typeof import('./services/crashReporting')> | null = null;

function followCrashReportSetting(version: string, disableHealthCheck: boolean | undefined) {
  const settings = crashReportSettings(interfaceConfig.crashReportEndpoint, version, disableHealthCheck);
  if (!settings) {
    void crashReporting?.then((reports) => reports.stopCrashReports());
    return;
  }
  crashReporting ??= import('./services/crashReporting');
  crashReporting.then(
    (reports) => reports.startCrashReports(settings),
    (error) => console.error('crash reports are off:', error),
  );
}

function applyLook(preferences: UserPreferences) {
  document.documentElement.dataset.theme = preferences.theme === 'light' ? 'light' : 'dark';
  document.documentElement.style.setProperty('--zoom', String(clampZoom(preferences.zoomLevel)));
}

export function App({ onStarted }: { onStarted: () => void }) {
  const [screen, setScreen] = useState<Screen>({ kind: 'starting' });
  const [preferences, setPreferences] = useState<UserPreferences | null>(null);
  const [user, setUser] = useState<Record<string, unknown> | null>(null);
  const [version, setVersion] = useState('');
  const [dialogOpen, setDialog] = useState<Dialog>(null);
  const [refreshSignal, setRefreshSignal] = useState(0);
  const preferencesRef = useRef<UserPreferences | null>(null);
  const screenRef = useRef<Screen>(screen);
  const dialogRef = useRef<Dialog>(null);
  const openFileRef = useRef<(path: string) => void>(() => undefined);
  screenRef.current = screen;
  dialogRef.current = dialogOpen;

  // Errors stay until dismissed, so no failure passes unseen; notes of success fade.
  const notify = useCallback((text: string, kind: NoticeKind = 'error') => showNotice(text, kind), []);

  const updatePreferences = useCallback(
    (change: (current: UserPreferences) => UserPreferences) => {
      const current = preferencesRef.current;
      if (!current) return;
      const next = change(current);
      preferencesRef.current = next;
      setPreferences(next);
      applyLook(next);
      saveUserPreferences(next).catch((error) => notify(`Preferences not saved: ${errorText(error)}`));
    },
    [notify],
  );

  // Later changes of the setting (the first is applied at start-up, once the version is known).
  useEffect(() => {
    if (version) followCrashReportSetting(version, preferences?.disableHealthCheck);
  }, [version, preferences?.disableHealthCheck]);

  // Crash reports name the signed-in user, and nobody once signed out.
  useEffect(() => {
    void crashReporting?.then((reports) => reports.setCrashReportUser(user));
  }, [user]);

  const afterSignIn = useCallback((signedIn: Record<string, unknown>) => {
    setUser(signedIn);
    const current = preferencesRef.current;
    const last = current?.projects.find(
      (project) => isLocalProject(project) && project.path === current.lastOpenProject,
    );
    setScreen(isLocalProject(last) ? { kind: 'workspace', project: last } : { kind: 'picker' });
  }, []);

  const runSignInCheck = useCallback(async () => {
    const result = await checkSignIn();
    if (result.kind === 'signed-in') afterSignIn(result.user);
    else setScreen({ kind: 'login', connectionError: result.kind === 'connection-error' });
  }, [afterSignIn]);

  const closeProject = useCallback(() => {
    updatePreferences((current) => ({ ...current, lastOpenProject: '' }));
    setScreen({ kind: 'picker' });
  }, [updatePreferences]);

  const openProject = useCallback(
    (project: LocalProject) => {
      updatePreferences((current) => ({
        ...current,
        lastOpenProject: project.path,
        projects: [
          project,
          ...current.projects.filter((entry) => !isLocalProject(entry) || entry.path !== project.path),
        ],
      }));
      setScreen({ kind: 'workspace', project });
    },
    [updatePreferences],
  );

  const logOut = useCallback(async () => {
    await account.logOut().catch((error) => notify(errorText(error)));
    setUser(null);
    setScreen({ kind: 'login', connectionError: false });
  }, [notify]);

  const requesterName = useCallback(async () => {
    if (typeof user?.name === 'string' && user.name) return user.name;
    return platform.machineName().catch(() => '');
  }, [user]);
  const requesterRef = useRef(requesterName);
  requesterRef.current = requesterName;
  const [requester, setRequester] = useState('');

  // Menu events and the back end's sign-in notices.
  useEffect(() => {
    const stops: Promise<() => void>[] = [];
    // Menu events go through the gates of the screen they arrive on.
    const on = (event: AppEvent, handler: (payload: unknown) => void) =>
      stops.push(
        onAppEvent(event, (payload) => {
          const decision = event === 'login_complete' ? null : menuGate(screenRef.current.kind, event);
          if (decision?.kind === 'notice') notify(decision.text, 'info');
          if (!decision || decision.kind === 'run') handler(payload);
        }),
      );
    const inProject = () => screenRef.current.kind === 'workspace';
    // The version screen stays whatever the sign-in says; start-up runs its own check.
    const signInShown = () => screenRef.current.kind !== 'blocked' && screenRef.current.kind !== 'starting';
    on('login_complete', (payload) => {
      const state = parseLoginComplete(payload);
      if (state.kind === 'signed-in') {
        if (screenRef.current.kind === 'login') afterSignIn(state.user);
        else setUser(state.user);
      } else if (state.kind === 'signed-out') {
        setUser(null);
        if (signInShown()) setScreen({ kind: 'login', connectionError: false });
      } else if (state.kind === 'connection-error') {
        if (screenRef.current.kind === 'login') setScreen({ kind: 'login', connectionError: true });
        else notify('The Kestrafin service could not be reached.');
      } else if (state.kind === 'check' && signInShown()) {
        void runSignInCheck();
      }
    });
    on('new_file', () => {
      if (inProject() && !dialogRef.current) setDialog({ kind: 'new-file' });
    });
    on('open_file', () => {
      const current = screenRef.current;
      if (current.kind !== 'workspace' || dialogRef.current) return;
      setDialog({ kind: 'open-file' });
      files
        .chooseFile('Open file', current.project.path, [
          { name: 'Kestrafin files', extensions: ['zelt', 'json', 'csv'] },
        ])
        .then((chosen) => {
          if (chosen) openFileRef.current(chosen);
        })
        .catch((error) => notify(errorText(error)))
        .finally(() => setDialog(null));
    });
    on('close_project', closeProject);
    on('open_project', closeProject);
    on('reset_dependency', () => setDialog({ kind: 'reset' }));
    on(
      'documentation',
      () => void platform.openExternal(interfaceConfig.docsUrl).catch((error) => notify(errorText(error))),
    );
    on('enable_debug_mode', () => {
      if (!debugLog.enabled) {
        debugLog.start();
        notify('Debug mode is on: logs are collected until you share them.', 'info');
      }
    });
    on('about', () => setDialog({ kind: 'about' }));
    on('report_issue', (payload) => {
      void requesterRef.current().then(setRequester);
      setDialog({
        kind: 'issue',
        systemInfo: typeof payload === 'string' ? payload : JSON.stringify(payload ?? ''),
        logFile: '',
      });
    });
    on('share_debug_logs', (payload) => {
      const systemInfo = typeof payload === 'string' ? payload : JSON.stringify(payload ?? '');
      void requesterRef.current().then(setRequester);
      debugLog
        .finish()
        .then((logFile) => setDialog({ kind: 'issue', systemInfo, logFile }))
        .catch((error) => notify(`Debug logs not written: ${errorText(error)}`));
    });
    return () => {
      for (const stop of stops) void stop.then((unlisten) => unlisten());
    };
  }, [afterSignIn, closeProject, notify, runSignInCheck]);

  // Only macOS runs programs built for another architecture (through translation); a failed
  // question shows nothing.
  async function warnOnArchitectureMismatch() {
    if ((await platform.osPlatform().catch(() => '')) !== 'darwin') return;
    const check = await platform.systemArchitecture().catch(() => null);
    if (check?.differ) notify(architectureWarning(check), 'warning');
  }

  // Start-up: preferences, the version gate, then the sign-in check.
  useEffect(() => {
    (async () => {
      const loaded = await loadUserPreferences().catch((error) => {
        notify(`Preferences could not be read: ${errorText(error)}`);
        return null;
      });
      if (loaded) {
        preferencesRef.current = loaded;
        setPreferences(loaded);
        applyLook(loaded);
      }
      const current = await platform.programVersion();
      setVersion(current);
      followCrashReportSetting(current, loaded?.disableHealthCheck);
      const gate = await checkMinimumVersion(current, account.getIdeMinVersion);
      if (!gate.supported) return setScreen({ kind: 'blocked', message: gate.message });
      void warnOnArchitectureMismatch();
      // The tools install beside the sign-in; the program works for editing without them.
      void runner.getState().checkDependencies();
      await runSignInCheck();
    })()
      .catch((error) => {
        notify(errorText(error));
        setScreen({ kind: 'login', connectionError: false });
      })
      .finally(onStarted);
    // Once, at start-up.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const handleKeys = (event: React.KeyboardEvent) => {
    if ((event.ctrlKey || event.metaKey) && event.key === ',' && !dialogOpen) {
      event.preventDefault();
      setDialog({ kind: 'settings' });
    }
  };

  return (
    <div className="app" onKeyDown={handleKeys} tabIndex={-1}>
      {screen.kind !== 'starting' && screen.kind !== 'blocked' && screen.kind !== 'login' && (
        <header className="titlebar">
          <span className="brand">Kestrafin</span>
          {screen.kind === 'workspace' && <span className="project-name">{screen.project.name}</span>}
          <span className="spacer" />
          <button onClick={() => setDialog({ kind: 'settings' })} title="Settings (Ctrl+,)">
            Settings
          </button>
          {screen.kind === 'workspace' && <button onClick={closeProject}>Close project</button>}
        </header>
      )}
      {screen.kind === 'starting' && (
        <main className="screen center" data-screen="starting">
          <p className="muted">Starting…</p>
        </main>
      )}
      {screen.kind === 'blocked' && (
        <main className="screen center" data-screen="blocked">
          <div className="card">
            <p className="blocked-text">{screen.message}</p>
            <button className="primary" onClick={() => void platform.openExternal(interfaceConfig.downloadPageUrl)}>
              Download
            </button>
          </div>
        </main>
      )}
      {screen.kind === 'login' && (
        <Login
          connectionError={screen.connectionError}
          onRetry={() => void runSignInCheck()}
          showInstructions={preferences?.hideLoginInstructions !== true}
          onHideInstructions={() => updatePreferences((current) => ({ ...current, hideLoginInstructions: true }))}
        />
      )}
      {screen.kind === 'picker' && preferences && (
        <ProjectPicker
          localProjects={preferences.projects.filter(isLocalProject)}
          onOpen={openProject}
          onError={notify}
          user={user}
          onLogOut={() => void logOut()}
        />
      )}
      {screen.kind === 'workspace' && (
        <Workspace
          key={screen.project.path}
          project={screen.project}
          onError={notify}
          onInvalid={() => {
            notify(`The project folder ${screen.project.path} is missing.`);
            void emitAppEvent('close_project');
          }}
          registerOpenFile={(open) => {
            openFileRef.current = open;
          }}
          refreshSignal={refreshSignal}
        />
      )}
      {dialogOpen?.kind === 'new-file' && screen.kind === 'workspace' && (
        <NewFileDialog
          projectPath={screen.project.path}
          onClose={() => setDialog(null)}
          onCreated={(created) => {
            setDialog(null);
            setRefreshSignal((value) => value + 1);
            openFileRef.current(created);
          }}
        />
      )}
      {dialogOpen?.kind === 'about' && <AboutDialog version={version} onClose={() => setDialog(null)} />}
      {dialogOpen?.kind === 'settings' && preferences && (
        <SettingsDialog preferences={preferences} onChange={updatePreferences} onClose={() => setDialog(null)} />
      )}
      {dialogOpen?.kind === 'reset' && (
        <ConfirmDialog
          title="Reset dependencies"
          text={RESET_DEPENDENCY_TEXT}
          confirmLabel="Reset"
          onClose={() => setDialog(null)}
          onConfirm={() => {
            setDialog(null);
            closeProject();
            void (async () => {
              const data = await files.appDataFolder();
              for (const folder of ['.dependencies', '.target']) {
                const target = await files.joinPath(data, folder);
                if (await files.exists(target)) await files.removeFolder(target);
              }
              await platform.relaunch();
            })().catch((error) => notify(`Reset failed: ${errorText(error)}`));
          }}
        />
      )}
      {dialogOpen?.kind === 'issue' && (
        <IssueReportDialog
          systemInfo={dialogOpen.systemInfo}
          requester={requester}
          logFile={dialogOpen.logFile}
          onClose={() => setDialog(null)}
          onSent={(warning) => {
            setDialog(null);
            if (warning) notify(warning, 'warning');
            else notify('Thank you: the report was sent.', 'info');
          }}
        />
      )}
      {screen.kind !== 'starting' && screen.kind !== 'blocked' && <DependenciesDock />}
      <RunsDock />
      <Toasts theme={preferences?.theme === 'light' ? 'light' : 'dark'} />
    </div>
  );
}
