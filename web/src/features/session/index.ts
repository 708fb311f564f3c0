// Signing in and the program-wide dialogs.
export { Login } from './Login';
export { AboutDialog, ConfirmDialog, IssueReportDialog, RESET_DEPENDENCY_TEXT, SettingsDialog } from './dialogs';
