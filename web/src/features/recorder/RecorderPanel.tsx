// The recording panel: start the recorder at an address, watch the recorded actions become
// steps and the page the browser shows, pick an element, save or load storage states, stop,
// and save the steps as a new web test case.
import { useEffect, useState } from 'react';
import './recorder.css';
import { Problems } from './Problems';
import { RecordedSteps, RecordingStatusBadge, SaveRecording } from './RecordingParts';
import { StorageStates } from './StorageStates';
import { useRecorder } from './store';

export function RecorderPanel({
  projectFolder,
  projectId,
  openFile,
}: {
  projectFolder: string;
  projectId: string;
  openFile(path: string): void;
}) {
  const recording = useRecorder((state) => state.recording);
  const problem = useRecorder((state) => state.problem);
  const actions = useRecorder((state) => state);
  const [url, setUrl] = useState('');
  const [testName, setTestName] = useState('recording');
  const recorderShown = actions.recorderShown;
  useEffect(() => recorderShown(), [recorderShown]);

  const live = recording !== null && (recording.status === 'recording' || recording.status === 'stopping');
  const start = () =>
    void actions.startRecording({
      projectFolder,
      projectId,
      testId: testName.trim() || 'recording',
      url: url.trim() || undefined,
    });
  const save = async (name: string) => {
    const path = await actions.saveRecording(name);
    if (path) openFile(path);
  };

  return (
    <section
      className="recorder"
      data-screen="recorder"
      data-status={recording?.status ?? 'idle'}
      aria-label="Recorder"
    >
      <header className="recorder-header">
        <h2>Web recorder</h2>
        {recording && <RecordingStatusBadge recording={recording} />}
      </header>

      {!live && (
        <form
          className="recorder-start"
          onSubmit={(event) => {
            event.preventDefault();
            start();
          }}
        >
          <label>
            Start address
            <input name="url" value={url} placeholder="https://" onChange={(event) => setUrl(event.target.value)} />
          </label>
          <label>
            Test
            <input name="testName" value={testName} onChange={(event) => setTestName(event.target.value)} />
          </label>
          <button type="submit" className="primary record-start">
            ● Start recording
          </button>
        </form>
      )}

      {live && (
        <div className="recorder-actions" role="toolbar" aria-label="Recording">
          <button type="button" className="record-pick" onClick={() => void actions.pickElement()}>
            Pick element
          </button>
          <button
            type="button"
            className="danger record-stop"
            disabled={recording.status === 'stopping'}
            onClick={() => void actions.stopRecording()}
          >
            ■ Stop
          </button>
        </div>
      )}

      <Problems problem={problem} errors={recording?.errors ?? []} />

      {recording?.page && (
        <p className="recorder-page" aria-label="Page in the browser">
          <span className="muted">Page</span> <strong>{recording.page.title || 'Untitled page'}</strong>
          {recording.page.url && <span className="muted recorder-page-url"> {recording.page.url}</span>}
        </p>
      )}

      {recording?.status === 'recording' && (
        <StorageStates projectFolder={projectFolder} saved={recording.storageStates} />
      )}

      {recording && (
        <>
          <RecordedSteps recording={recording} />
          <SaveRecording
            recording={recording}
            projectFolder={projectFolder}
            defaultName={testName.trim() || 'recording'}
            save={(name) => void save(name)}
          />
          {!live && (
            <button type="button" className="record-close" onClick={actions.closeRecording}>
              Close recording
            </button>
          )}
        </>
      )}
    </section>
  );
}
