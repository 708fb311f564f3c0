// The open editors' documents: for every open file its text as saved and as edited, with undo
// and redo. The text is the one state of an editor; its views read it with the step language
// and write their changes back as text, so the list, the form and the source view never drift.
import { create } from 'zustand';

export interface EditorSession {
  savedText: string;
  text: string;
  past: string[];
  future: string[];
  /** Edits with the same key close together in time (typing in one field) undo as one. */
  lastKey?: string;
  lastAt: number;
  /** The last refusal or failure of a save, shown until the next change. */
  error?: string;
}

const HISTORY_LIMIT = 200;
const COALESCE_MS = 800;

interface SessionsState {
  sessions: Record<string, EditorSession>;
  open(path: string, text: string): void;
  edit(path: string, text: string, key?: string, now?: number): void;
  undo(path: string): void;
  redo(path: string): void;
  saved(path: string, text: string): void;
  fail(path: string, error: string): void;
  close(path: string): void;
}

function update(
  state: SessionsState,
  path: string,
  change: (session: EditorSession) => EditorSession,
): Partial<SessionsState> {
  const session = state.sessions[path];
  return session ? { sessions: { ...state.sessions, [path]: change(session) } } : {};
}

export const useSessions = create<SessionsState>()((set) => ({
  sessions: {},
  open: (path, text) =>
    set((state) =>
      state.sessions[path]
        ? {}
        : { sessions: { ...state.sessions, [path]: { savedText: text, text, past: [], future: [], lastAt: 0 } } },
    ),
  edit: (path, text, key, now = Date.now()) =>
    set((state) =>
      update(state, path, (session) => {
        if (text === session.text) return session;
        const coalesce = key !== undefined && key === session.lastKey && now - session.lastAt < COALESCE_MS;
        const past = coalesce ? session.past : [...session.past, session.text].slice(-HISTORY_LIMIT);
        return { ...session, text, past, future: [], lastKey: key, lastAt: now, error: undefined };
      }),
    ),
  undo: (path) =>
    set((state) =>
      update(state, path, (session) => {
        const previous = session.past[session.past.length - 1];
        if (previous === undefined) return session;
        return {
          ...session,
          text: previous,
          past: session.past.slice(0, -1),
          future: [session.text, ...session.future],
          lastKey: undefined,
          error: undefined,
        };
      }),
    ),
  redo: (path) =>
    set((state) =>
      update(state, path, (session) => {
        const [next, ...future] = session.future;
        if (next === undefined) return session;
        return { ...session, text: next, past: [...session.past, session.text], future, lastKey: undefined };
      }),
    ),
  saved: (path, text) =>
    set((state) =>
      update(state, path, (session) => ({
        ...session,
        past: text === session.text ? session.past : [...session.past, session.text],
        text,
        savedText: text,
        lastKey: undefined,
        error: undefined,
      })),
    ),
  fail: (path, error) => set((state) => update(state, path, (session) => ({ ...session, error }))),
  close: (path) =>
    set((state) => {
      const sessions = { ...state.sessions };
      delete sessions[path];
      return { sessions };
    }),
}));

export function isDirty(session: EditorSession | undefined): boolean {
  return session !== undefined && session.text !== session.savedText;
}

/** Whether the open file at `path` has changes that are not saved. */
export function useIsDirty(path: string): boolean {
  return useSessions((state) => isDirty(state.sessions[path]));
}

/** Forgets an editor's document when its tab closes. */
export function closeEditor(path: string): void {
  useSessions.getState().close(path);
}

/** Whether the open file at `path` has changes that are not saved (outside a component). */
export function hasUnsavedChanges(path: string): boolean {
  return isDirty(useSessions.getState().sessions[path]);
}

/** The text the editor of `path` last read or saved; undefined when no editor holds it. */
export function savedTextOf(path: string): string | undefined {
  return useSessions.getState().sessions[path]?.savedText;
}
