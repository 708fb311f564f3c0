// The mobile recording view: start the recorder on a device (system, app file, device), watch
// the recorded actions become mobile steps with the device's state, stop, and save the steps
// as a new mobile test case in "test/mobile".
import { useState } from 'react';
import './recorder.css';
import { Problems } from './Problems';
import { RecordedSteps, RecordingStatusBadge, SaveRecording } from './RecordingParts';
import { useRecorder } from './store';

/** The app's name for the test case: the app file's name without its folder and extension. */
export const appNameOf = (appPath: string): string =>
  appPath
    .split(/[\\/]/)
    .pop()!
    .replace(/\.(apk|aab|ipa|app|zip)$/i, '');

export function MobileRecorderPanel({
  projectFolder,
  projectId,
  openFile,
}: {
  projectFolder: string;
  projectId: string;
  openFile(path: string): void;
}) {
  const recording = useRecorder((state) => state.recording, 'mobile');
  const problem = useRecorder((state) => state.problem, 'mobile');
  const actions = useRecorder((state) => state, 'mobile');
  const [os, setOs] = useState('android');
  const [appPath, setAppPath] = useState('');
  const [device, setDevice] = useState('');
  const [testName, setTestName] = useState('mobile-recording');

  const live = recording !== null && (recording.status === 'recording' || recording.status === 'stopping');
  const start = () => {
    const app = appPath.trim();
    void actions.startRecording({
      projectFolder,
      projectId,
      testId: testName.trim() || 'mobile-recording',
      mobile: {
        os,
        appPath: app || undefined,
        device: device.trim() || undefined,
        app: app ? appNameOf(app) : undefined,
      },
    });
  };
  const save = async (name: string) => {
    const path = await actions.saveRecording(name);
    if (path) openFile(path);
  };

  return (
    <section
      className="recorder mobile-recorder"
      data-screen="mobile-recorder"
      data-status={recording?.status ?? 'idle'}
      aria-label="Mobile recorder"
    >
      <header className="recorder-header">
        <h2>Mobile recorder</h2>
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
            System
            <select name="os" value={os} onChange={(event) => setOs(event.target.value)}>
              <option value="android">Android</option>
              <option value="ios">iOS</option>
            </select>
          </label>
          <label>
            App file
            <input
              name="appPath"
              value={appPath}
              placeholder="the app on the device"
              onChange={(event) => setAppPath(event.target.value)}
            />
          </label>
          <label>
            Device
            <input
              name="device"
              value={device}
              placeholder="first found"
              onChange={(event) => setDevice(event.target.value)}
            />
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

      {recording && (recording.device || recording.mobileState) && (
        <p className="recorder-device" aria-label="Device">
          {recording.device && (
            <>
              <span className="muted">Device</span> <strong className="recorder-device-name">{recording.device}</strong>
            </>
          )}
          {recording.mobileState && <span className="muted recorder-mobile-state"> · {recording.mobileState}</span>}
        </p>
      )}

      {recording && (
        <>
          <RecordedSteps recording={recording} />
          {recording.recordingFile && (
            <p className="muted recorder-file">The recorder keeps this recording in {recording.recordingFile}</p>
          )}
          <SaveRecording
            recording={recording}
            projectFolder={projectFolder}
            defaultName={testName.trim() || 'mobile-recording'}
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
