// What a menu event may do on the screen it arrives on: the project picker and the files of
// a project are reached only once the start-up gates (version, sign-in) have passed.
import type { MenuEvent } from '../../backend/events';

export type ScreenKind = 'starting' | 'blocked' | 'login' | 'picker' | 'workspace';

export type GateDecision = { kind: 'run' } | { kind: 'ignore' } | { kind: 'notice'; text: string };

export const OPEN_PROJECT_FIRST = 'Open a project first: new and opened files belong to a project.';
export const SIGN_IN_FIRST = 'Sign in first to open a project.';

const RUN: GateDecision = { kind: 'run' };
const IGNORE: GateDecision = { kind: 'ignore' };

/** Whether the version and sign-in gates have passed on this screen. */
export function gatesPassed(screen: ScreenKind): boolean {
  return screen === 'picker' || screen === 'workspace';
}

export function menuGate(screen: ScreenKind, event: MenuEvent): GateDecision {
  const projectEvent = event === 'open_project' || event === 'close_project';
  const fileEvent = event === 'new_file' || event === 'open_file';
  if (!projectEvent && !fileEvent) return RUN;
  if (screen === 'workspace' || (projectEvent && screen === 'picker')) return RUN;
  // Before start-up ends, and on the version screen (which says itself what to do), nothing.
  if (screen === 'starting' || screen === 'blocked') return IGNORE;
  if (screen === 'login') return { kind: 'notice', text: SIGN_IN_FIRST };
  return { kind: 'notice', text: OPEN_PROJECT_FIRST };
}
