import { NewFileDialog, workspaceStore } from '../workspace';
import { resetDependencies } from './appEvents';
import { AboutDialog, ConfirmDialog, IssueReportDialog, RESET_DEPENDENCY_TEXT, SettingsDialog } from './dialogs';
import { notify } from '../../ui';
import { sessionStore, useSession } from './store';

/** The one open dialog of the program, if any. */
export function Dialogs() {
  const dialog = useSession((state) => state.dialog);
  const screen = useSession((state) => state.screen);
  const preferences = useSession((state) => state.preferences);
  const version = useSession((state) => state.version);
  const requester = useSession((state) => state.requester);
  const { closeDialog, updatePreferences } = sessionStore.getState();

  if (dialog?.kind === 'new-file' && screen.kind === 'workspace') {
    return (
      <NewFileDialog
        projectPath={screen.project.path}
        onClose={closeDialog}
        onCreated={(created) => {
          closeDialog();
          void workspaceStore.getState().readTrees();
          void workspaceStore.getState().openFile(created);
        }}
      />
    );
  }
  if (dialog?.kind === 'about') return <AboutDialog version={version} onClose={closeDialog} />;
  if (dialog?.kind === 'settings' && preferences) {
    return <SettingsDialog preferences={preferences} onChange={updatePreferences} onClose={closeDialog} />;
  }
  if (dialog?.kind === 'reset') {
    return (
      <ConfirmDialog
        title="Reset dependencies"
        text={RESET_DEPENDENCY_TEXT}
        confirmLabel="Reset"
        onClose={closeDialog}
        onConfirm={() => {
          closeDialog();
          void resetDependencies(sessionStore);
        }}
      />
    );
  }
  if (dialog?.kind === 'issue') {
    return (
      <IssueReportDialog
        systemInfo={dialog.systemInfo}
        requester={requester}
        logFile={dialog.logFile}
        onClose={closeDialog}
        onSent={(warning) => {
          closeDialog();
          if (warning) notify(warning, 'warning');
          else notify('Thank you: the report was sent.', 'info');
        }}
      />
    );
  }
  return null;
}
