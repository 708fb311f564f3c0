// The mobile recording view: start the recorder on a device (system, app file, device), watch
// the recorded actions become mobile steps with the device's state, stop, and save the steps
// as a new mobile test case in "test/mobile".
import { useState } from 'react';
import './recorder.css';
import { RecorderFrame, type RecorderViewProps } from './RecordingParts';
import { useRecorder } from './store';

/** The app's name for the test case: the app file's name without its folder and extension. */
export const appNameOf = (appPath: string): string =>
  appPath
    .split(/[\\/]/)
    .pop()!
    .replace(/\.(apk|aab|ipa|app|zip)$/i, '');

export function MobileRecorderPanel({ projectFolder, projectId, openFile }: RecorderViewProps) {
  const recording = useRecorder((state) => state.recording, 'mobile');
  const problem = useRecorder((state) => state.problem, 'mobile');
  const actions = useRecorder((state) => state, 'mobile');
  const [os, setOs] = useState('android');
  const [appPath, setAppPath] = useState('');
  const [device, setDevice] = useState('');
  const [testName, setTestName] = useState('mobile-recording');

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
  const field = (label: string, name: string, value: string, set: (value: string) => void, placeholder = '') => (
    <label>
      {label}
      <input name={name} value={value} placeholder={placeholder} onChange={(event) => set(event.target.value)} />
    </label>
  );

  return (
    <RecorderFrame
      screen="mobile-recorder"
      title="Mobile recorder"
      recording={recording}
      problem={problem}
      start={
        <>
          <label>
            System
            <select name="os" value={os} onChange={(event) => setOs(event.target.value)}>
              <option value="android">Android</option>
              <option value="ios">iOS</option>
            </select>
          </label>
          {field('App file', 'appPath', appPath, setAppPath, 'the app on the device')}
          {field('Device', 'device', device, setDevice, 'first found')}
          {field('Test', 'testName', testName, setTestName)}
        </>
      }
      onStart={start}
      onStop={() => void actions.stopRecording()}
      details={
        recording &&
        (recording.device || recording.mobileState) && (
          <p className="recorder-device" aria-label="Device">
            {recording.device && (
              <>
                <span className="muted">Device</span>{' '}
                <strong className="recorder-device-name">{recording.device}</strong>
              </>
            )}
            {recording.mobileState && <span className="muted recorder-mobile-state"> · {recording.mobileState}</span>}
          </p>
        )
      }
      afterSteps={
        recording?.recordingFile && (
          <p className="muted recorder-file">The recorder keeps this recording in {recording.recordingFile}</p>
        )
      }
      projectFolder={projectFolder}
      defaultName={testName.trim() || 'mobile-recording'}
      onSave={(name) => void save(name)}
      onClose={actions.closeRecording}
    />
  );
}
