// The recording panel: start the recorder at an address, watch the recorded actions become
// steps, pick an element, stop, and save the steps as a new web test case.
import { useEffect, useState } from 'react';
import './recorder.css';
import { Problems } from './Problems';
import { COMMON_COMPONENT_FILE, RECORDED_TEST_FOLDER } from '../../formats/recorder';
import type { RecordingStatus } from './recording';
import { useRecorder } from './store';

const STATUS_TEXT: Record<RecordingStatus, string> = {
  starting: 'Opening the browser…',
  recording: 'Recording',
  stopping: 'Stopping…',
  stopped: 'Stopped',
  failed: 'Failed',
};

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
  const [saveName, setSaveName] = useState('');
  const recorderShown = actions.recorderShown;
  useEffect(() => recorderShown(), [recorderShown]);

  const live = recording !== null && (recording.status === 'recording' || recording.status === 'stopping');
  const canStart = !live;
  const start = () =>
    void actions.startRecording({
      projectFolder,
      projectId,
      testId: testName.trim() || 'recording',
      url: url.trim() || undefined,
    });
  const save = async () => {
    const path = await actions.saveRecording(saveName.trim() || testName.trim() || 'recording');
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
        {recording && (
          <span className={`recorder-status status-${recording.status}`} role="status">
            {recording.status === 'recording' && <span className="recording-dot" aria-hidden="true" />}
            {STATUS_TEXT[recording.status]}
            {recording.replaying ? ' · replaying the test’s steps' : ''}
          </span>
        )}
      </header>

      {canStart && (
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

      {recording && (
        <>
          <h3>
            Recorded steps <span className="muted">({recording.steps.length})</span>
          </h3>
          {recording.steps.length === 0 ? (
            <p className="muted recorder-empty">
              {recording.status === 'starting'
                ? 'Waiting for the browser…'
                : 'Act in the browser: each action appears here as a step.'}
            </p>
          ) : (
            <ol className="recorded-steps">
              {recording.steps.map((line, index) => (
                <li key={index} data-step={index + 1}>
                  <code>{line}</code>
                </li>
              ))}
            </ol>
          )}
          {recording.notes.length > 0 && <p className="muted recorder-notes">{recording.notes.join(' · ')}</p>}
          {recording.unplacedElements.length > 0 && (
            <p className="muted recorder-unplaced">
              {recording.unplacedElements.length} new element(s) go to {COMMON_COMPONENT_FILE}:{' '}
              {recording.unplacedElements.join(', ')}
            </p>
          )}
          {recording.steps.length > 0 && recording.replayTest && (
            <div className="recorder-save">
              <button type="button" className="primary record-save" onClick={() => void save()}>
                Add the steps to {recording.replayTest}
              </button>
            </div>
          )}
          {recording.steps.length > 0 && !recording.replayTest && (
            <form
              className="recorder-save"
              onSubmit={(event) => {
                event.preventDefault();
                void save();
              }}
            >
              <label>
                Save as {RECORDED_TEST_FOLDER}/
                <input
                  name="saveName"
                  value={saveName}
                  placeholder={testName}
                  onChange={(event) => setSaveName(event.target.value)}
                />
                .web.tc.zelt
              </label>
              <button type="submit" className="primary record-save">
                Save test case
              </button>
            </form>
          )}
          {recording.savedAs && (
            <p className="recorder-saved" role="status">
              Saved as{' '}
              {recording.savedAs.startsWith(`${projectFolder}/`)
                ? recording.savedAs.slice(projectFolder.length + 1)
                : recording.savedAs}
            </p>
          )}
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
