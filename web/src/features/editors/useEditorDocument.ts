// What every editor does with its document: open it in the sessions, edit, undo, redo and save
// it, with the save refused (file untouched) when the text must not be written.
import { useCallback, useEffect } from 'react';
import * as files from '../../backend/files';
import { errorText } from '../../backend/errors';
import { notify } from '../../ui';
import { useSessions } from './sessions';

export interface EditorDocument {
  text: string;
  dirty: boolean;
  error?: string;
  canUndo: boolean;
  canRedo: boolean;
  edit(text: string, key?: string): void;
  /** Runs a change that may refuse (a line break in a one-line field): the refusal is shown. */
  change(produce: () => string, key?: string): void;
  undo(): void;
  redo(): void;
  /** `prepare` turns the document into the text to write, or throws to refuse the save. */
  save(prepare?: (text: string) => string): Promise<boolean>;
}

export function useEditorDocument(
  path: string,
  initialText: string,
  onSaved?: (path: string, text: string) => void,
): EditorDocument {
  const session = useSessions((state) => state.sessions[path]);
  const actions = useSessions.getState();
  useEffect(() => actions.open(path, initialText), [actions, path, initialText]);
  const text = session?.text ?? initialText;

  const save = useCallback(
    async (prepare?: (text: string) => string) => {
      const current = useSessions.getState().sessions[path]?.text ?? initialText;
      let out: string;
      try {
        out = prepare ? prepare(current) : current;
      } catch (error) {
        // Refused: the reason stays on the editor until the next change; the file is untouched.
        actions.fail(path, errorText(error));
        return false;
      }
      try {
        await files.writeText(path, out);
      } catch (error) {
        const message = `Not saved: ${errorText(error)}`;
        actions.fail(path, message);
        notify(message);
        return false;
      }
      actions.saved(path, out);
      onSaved?.(path, out);
      return true;
    },
    [actions, path, initialText, onSaved],
  );

  return {
    text,
    dirty: session !== undefined && session.text !== session.savedText,
    error: session?.error,
    canUndo: (session?.past.length ?? 0) > 0,
    canRedo: (session?.future.length ?? 0) > 0,
    edit: (next, key) => actions.edit(path, next, key),
    change: (produce, key) => {
      try {
        actions.edit(path, produce(), key);
      } catch (error) {
        actions.fail(path, errorText(error));
      }
    },
    undo: () => actions.undo(path),
    redo: () => actions.redo(path),
    save,
  };
}
