// What the web and the mobile recorder views share: the frame with the status badge, the start
// form or the Stop button and the failures; the live steps with the recorder's notes and the
// elements that go to the common component; and saving the steps as a new test case.
import { useState, type ReactNode } from 'react';
import { RECORDING_TARGETS } from '../../formats/recorder';
import { Problems } from './Problems';
import type { RecordingStatus, RecordingView } from './recording';

const STATUS_TEXT: Record<RecordingStatus, string> = {
  starting: 'Opening the browser…',
  recording: 'Recording',
  stopping: 'Stopping…',
  stopped: 'Stopped',
  failed: 'Failed',
};

export function RecordingStatusBadge({ recording }: { recording: RecordingView }) {
  const text =
    recording.status === 'starting' && recording.kind === 'mobile'
      ? 'Opening the device…'
      : STATUS_TEXT[recording.status];
  return (
    <span className={`recorder-status status-${recording.status}`} role="status">
      {recording.status === 'recording' && <span className="recording-dot" aria-hidden="true" />}
      {text}
      {recording.replaying ? ' · replaying the test’s steps' : ''}
    </span>
  );
}

export function RecordedSteps({ recording }: { recording: RecordingView }) {
  const place = recording.kind === 'mobile' ? 'the app' : 'the browser';
  return (
    <>
      <h3>
        Recorded steps <span className="muted">({recording.steps.length})</span>
      </h3>
      {recording.steps.length === 0 ? (
        <p className="muted recorder-empty">
          {recording.status === 'starting'
            ? `Waiting for ${recording.kind === 'mobile' ? 'the device' : 'the browser'}…`
            : `Act in ${place}: each action appears here as a step.`}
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
          {recording.unplacedElements.length} new element(s) go to {RECORDING_TARGETS[recording.kind].commonFile}:{' '}
          {recording.unplacedElements.join(', ')}
        </p>
      )}
    </>
  );
}

/** The save form (or, for a replayed test, the button that adds to it) and what was saved. */
export function SaveRecording({
  recording,
  projectFolder,
  defaultName,
  save,
}: {
  recording: RecordingView;
  projectFolder: string;
  defaultName: string;
  save(name: string): void;
}) {
  const [name, setName] = useState('');
  const target = RECORDING_TARGETS[recording.kind];
  const saved = recording.savedAs;
  return (
    <>
      {recording.steps.length > 0 && recording.replayTest && (
        <div className="recorder-save">
          <button type="button" className="primary record-save" onClick={() => save(defaultName)}>
            Add the steps to {recording.replayTest}
          </button>
        </div>
      )}
      {recording.steps.length > 0 && !recording.replayTest && (
        <form
          className="recorder-save"
          onSubmit={(event) => {
            event.preventDefault();
            save(name.trim() || defaultName);
          }}
        >
          <label>
            Save as {target.testFolder}/
            <input
              name="saveName"
              value={name}
              placeholder={defaultName}
              onChange={(event) => setName(event.target.value)}
            />
            {target.suffix}
          </label>
          <button type="submit" className="primary record-save">
            Save test case
          </button>
        </form>
      )}
      {saved && (
        <p className="recorder-saved" role="status">
          Saved as {saved.startsWith(`${projectFolder}/`) ? saved.slice(projectFolder.length + 1) : saved}
        </p>
      )}
    </>
  );
}

/** What the recorder views are given by the workspace. */
export interface RecorderViewProps {
  projectFolder: string;
  projectId: string;
  openFile(path: string): void;
}

/** Whether the recorder is running (the start form gives way to the recording's actions). */
export const isLive = (recording: RecordingView | null): recording is RecordingView =>
  recording !== null && (recording.status === 'recording' || recording.status === 'stopping');

/**
 * A recorder view: `start` (the start form's fields) while no recording runs, else `actions`
 * and Stop; then the failures, `details` and the steps with saving and closing.
 */
export function RecorderFrame({
  screen,
  title,
  recording,
  problem,
  start,
  onStart,
  actions,
  onStop,
  details,
  afterSteps,
  projectFolder,
  defaultName,
  onSave,
  onClose,
}: {
  screen: string;
  title: string;
  recording: RecordingView | null;
  problem: string | null;
  start: ReactNode;
  onStart(): void;
  actions?: ReactNode;
  onStop(): void;
  details?: ReactNode;
  afterSteps?: ReactNode;
  projectFolder: string;
  defaultName: string;
  onSave(name: string): void;
  onClose(): void;
}) {
  const live = isLive(recording);
  return (
    <section
      className={screen === 'recorder' ? 'recorder' : `recorder ${screen}`}
      data-screen={screen}
      data-status={recording?.status ?? 'idle'}
      aria-label={title}
    >
      <header className="recorder-header">
        <h2>{title}</h2>
        {recording && <RecordingStatusBadge recording={recording} />}
      </header>
      {!live && (
        <form
          className="recorder-start"
          onSubmit={(event) => {
            event.preventDefault();
            onStart();
          }}
        >
          {start}
          <button type="submit" className="primary record-start">
            ● Start recording
          </button>
        </form>
      )}
      {live && (
        <div className="recorder-actions" role="toolbar" aria-label="Recording">
          {actions}
          <button
            type="button"
            className="danger record-stop"
            disabled={recording.status === 'stopping'}
            onClick={onStop}
          >
            ■ Stop
          </button>
        </div>
      )}
      <Problems problem={problem} errors={recording?.errors ?? []} />
      {details}
      {recording && (
        <>
          <RecordedSteps recording={recording} />
          {afterSteps}
          <SaveRecording recording={recording} projectFolder={projectFolder} defaultName={defaultName} save={onSave} />
          {!live && (
            <button type="button" className="record-close" onClick={onClose}>
              Close recording
            </button>
          )}
        </>
      )}
    </section>
  );
}
