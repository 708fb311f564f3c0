// The record button above an open web test case: replays the test's steps into the recorder's
// browser, then records more steps to add to it, in the recorder view.
import { useRecorder } from './store';

export function RecordButton({
  projectFolder,
  projectId,
  file,
  onStarted,
}: {
  projectFolder: string;
  projectId: string;
  file: string;
  /** Shows the recorder view. */
  onStarted(): void;
}) {
  const startRecording = useRecorder((state) => state.startRecording);
  const root = projectFolder.replace(/\/+$/, '');
  if (!file.endsWith('.web.tc.zelt') || !file.startsWith(`${root}/`)) return null;
  const test = file.slice(root.length + 1);
  const start = async () => {
    await startRecording({ projectFolder, projectId, testId: test, replayTest: test });
    onStarted();
  };
  return (
    <button
      type="button"
      className="record-button"
      title="Replay this test, then record more steps"
      onClick={() => void start()}
    >
      ● Record
    </button>
  );
}
