import { useWorkspace } from './store';

/** The working copy's changed-file count, read again on every change in the project folder. */
export function GitStatusLine() {
  const status = useWorkspace((state) => state.gitStatus);
  return (
    <p className="muted git-status" role="status">
      {status || 'Version control view'}
    </p>
  );
}
