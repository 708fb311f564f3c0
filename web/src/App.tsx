// The page: one screen at a time, the open dialog and the notices. State lives in the
// features' stores; this only shows it.
import { useEffect } from 'react';
import * as platform from './backend/platform';
import { ProjectPicker, isLocalProject } from './features/projects';
import { Dialogs, Login, followAppEvents, sessionStore, startUp, runSignInCheck, useSession } from './features/session';
import { Workspace } from './features/workspace';
import { FeedbackButton } from './features/feedback';
import { service } from './services/outside';
import { interfaceConfig } from './services/config';
import { followCrashReportSetting, setCrashReportUser } from './services/crashReportFollower';
import { followAnalyticsSetting, productAnalytics } from './services/analyticsFollower';
import { Toasts, notify } from './ui';
import { PAGE_VIEWS, TRACKED_EVENTS } from './formats/analytics';
import { DependenciesDock, RunsDock, runner } from './extensions';

/** The program's life outside the screens: events, start-up, crash reports following the settings. */
function useSessionLife(onStarted: () => void) {
  useEffect(() => followAppEvents(sessionStore), []);
  useEffect(() => {
    // The tools install beside the sign-in; the program works for editing without them.
    void startUp(sessionStore, { afterGate: () => void runner.getState().checkDependencies() }).finally(onStarted);
    // Once, at start-up.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const version = useSession((state) => state.version);
  const disableHealthCheck = useSession((state) => state.preferences?.disableHealthCheck);
  const user = useSession((state) => state.user);
  useEffect(() => {
    if (version) followCrashReportSetting(version, disableHealthCheck);
  }, [version, disableHealthCheck]);
  useEffect(() => setCrashReportUser(user), [user]);
  // Usage is shared only once the preferences are read and while the user allows it.
  const preferencesRead = useSession((state) => state.preferences !== null);
  const disableTrackEvents = useSession((state) => state.preferences?.disableTrackEvents);
  useEffect(() => {
    followAnalyticsSetting(version, preferencesRead ? disableTrackEvents : true);
  }, [version, preferencesRead, disableTrackEvents]);
  useEffect(() => productAnalytics.setUser(user), [user]);
  const onLogin = useSession((state) => state.screen.kind === 'login');
  useEffect(() => {
    if (onLogin) productAnalytics.page(PAGE_VIEWS.login);
  }, [onLogin]);
}

export function App({ onStarted }: { onStarted: () => void }) {
  useSessionLife(onStarted);
  const screen = useSession((state) => state.screen);
  const preferences = useSession((state) => state.preferences);
  const user = useSession((state) => state.user);
  const dialogOpen = useSession((state) => state.dialog !== null);
  const connection = useSession((state) => state.connection);
  const actions = sessionStore.getState();
  // The window's title bar shows the page's title: the open project's name first.
  const projectName = screen.kind === 'workspace' ? screen.project.name : '';
  useEffect(() => {
    document.title = projectName ? `${projectName} — Kestrafin` : 'Kestrafin';
  }, [projectName]);

  const handleKeys = (event: React.KeyboardEvent) => {
    if ((event.ctrlKey || event.metaKey) && event.key === ',' && !dialogOpen) {
      event.preventDefault();
      actions.openDialog({ kind: 'settings' });
    }
  };

  return (
    <div className="app" onKeyDown={handleKeys} tabIndex={-1}>
      {(screen.kind === 'picker' || screen.kind === 'workspace') && (
        <header className="titlebar">
          <span className="brand">Kestrafin</span>
          {screen.kind === 'workspace' && <span className="project-name">{screen.project.name}</span>}
          <span className="spacer" />
          <FeedbackButton send={(feedback) => service.sendFeedback(feedback)} />
          <button onClick={() => actions.openDialog({ kind: 'settings' })} title="Settings (Ctrl+,)">
            Settings
          </button>
          {screen.kind === 'workspace' && <button onClick={actions.closeProject}>Close project</button>}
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
          onRetry={() => void runSignInCheck(sessionStore)}
          onSignIn={() => productAnalytics.track(TRACKED_EVENTS.loginToContinue)}
          showInstructions={preferences?.hideLoginInstructions !== true}
          onHideInstructions={() =>
            actions.updatePreferences((current) => ({ ...current, hideLoginInstructions: true }))
          }
        />
      )}
      {screen.kind === 'picker' && preferences && (
        <ProjectPicker
          localProjects={preferences.projects.filter(isLocalProject)}
          onOpen={actions.openProject}
          onError={notify}
          user={user}
          onLogOut={() => void actions.logOut()}
          connection={connection}
          onRetry={() => runSignInCheck(sessionStore)}
          onRemove={(project) => actions.forgetProject(project.path)}
          onLocate={(project, folder) => actions.relocateProject(project.path, folder)}
        />
      )}
      {screen.kind === 'workspace' && <Workspace key={screen.project.path} project={screen.project} />}
      <RunsDock />
      {screen.kind !== 'starting' && screen.kind !== 'blocked' && <DependenciesDock />}
      <Dialogs />
      <Toasts theme={preferences?.theme === 'light' ? 'light' : 'dark'} />
    </div>
  );
}
