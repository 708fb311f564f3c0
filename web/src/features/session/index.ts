// Signing in, the screens, the program-wide dialogs and the start-up sequence.
export { Login } from './Login';
export { Dialogs } from './DialogHost';
export { gatesPassed, menuGate, type GateDecision, type ScreenKind } from './gates';
export { followAppEvents } from './appEvents';
export { runSignInCheck, startUp, type StartUpHooks } from './startup';
export {
  applyLook,
  createSessionStore,
  savePreferencesOnChange,
  sessionStore,
  useSession,
  type Dialog,
  type Screen,
  type SessionState,
  type SessionStore,
} from './store';
