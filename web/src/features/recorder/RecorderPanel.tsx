// The recording panel: start the recorder at an address, watch the recorded actions become
// steps and the page the browser shows, pick an element, save or load storage states, stop,
// and save the steps as a new web test case.
import { useEffect, useState } from 'react';
import './recorder.css';
import { RecorderFrame, type RecorderViewProps } from './RecordingParts';
import { StorageStates } from './StorageStates';
import { useRecorder } from './store';

export function RecorderPanel({ projectFolder, projectId, openFile }: RecorderViewProps) {
  const recording = useRecorder((state) => state.recording);
  const problem = useRecorder((state) => state.problem);
  const actions = useRecorder((state) => state);
  const [url, setUrl] = useState('');
  const [testName, setTestName] = useState('recording');
  const recorderShown = actions.recorderShown;
  useEffect(() => recorderShown(), [recorderShown]);

  const save = async (name: string) => {
    const path = await actions.saveRecording(name);
    if (path) openFile(path);
  };

  return (
    <RecorderFrame
      screen="recorder"
      title="Web recorder"
      recording={recording}
      problem={problem}
      start={
        <>
          <label>
            Start address
            <input name="url" value={url} placeholder="https://" onChange={(event) => setUrl(event.target.value)} />
          </label>
          <label>
            Test
            <input name="testName" value={testName} onChange={(event) => setTestName(event.target.value)} />
          </label>
        </>
      }
      onStart={() =>
        void actions.startRecording({
          projectFolder,
          projectId,
          testId: testName.trim() || 'recording',
          url: url.trim() || undefined,
        })
      }
      actions={
        <button type="button" className="record-pick" onClick={() => void actions.pickElement()}>
          Pick element
        </button>
      }
      onStop={() => void actions.stopRecording()}
      details={
        <>
          {recording?.page && (
            <p className="recorder-page" aria-label="Page in the browser">
              <span className="muted">Page</span> <strong>{recording.page.title || 'Untitled page'}</strong>
              {recording.page.url && <span className="muted recorder-page-url"> {recording.page.url}</span>}
            </p>
          )}
          {recording?.status === 'recording' && (
            <StorageStates projectFolder={projectFolder} saved={recording.storageStates} />
          )}
        </>
      }
      projectFolder={projectFolder}
      defaultName={testName.trim() || 'recording'}
      onSave={(name) => void save(name)}
      onClose={actions.closeRecording}
    />
  );
}
