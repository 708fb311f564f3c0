// Signing in and the program-wide dialogs.
export { Login } from './Login';
export { AboutDialog, ConfirmDialog, IssueReportDialog, RESET_DEPENDENCY_TEXT, SettingsDialog } from './dialogs';
export { gatesPassed, menuGate, type GateDecision, type ScreenKind } from './gates';
