import { useState } from 'react';
import { createIssueReport } from '../../backend/account';
import { errorText } from '../../backend/errors';
import { clampZoom, type UserPreferences } from '../../formats/preferences';
import { issueReportBody } from '../../formats/issueReport';
import { interfaceConfig } from '../../services/config';
import { Modal } from '../../ui';

export function AboutDialog({ version, onClose }: { version: string; onClose: () => void }) {
  return (
    <Modal title="About Kestrafin" onClose={onClose} className="about-dialog">
      <p>
        Kestrafin IDE <span data-version>{version}</span>
      </p>
      <p className="muted">Write, record, organise and run automated tests of web apps, APIs and mobile apps.</p>
      <footer>
        <button className="primary" onClick={onClose}>
          Close
        </button>
      </footer>
    </Modal>
  );
}

export const RESET_DEPENDENCY_TEXT =
  'Resetting dependencies will remove cached files, dependant files and download the files again.';

export function ConfirmDialog({
  title,
  text,
  confirmLabel,
  onConfirm,
  onClose,
}: {
  title: string;
  text: string;
  confirmLabel: string;
  onConfirm: () => void;
  onClose: () => void;
}) {
  return (
    <Modal title={title} onClose={onClose}>
      <p>{text}</p>
      <footer>
        <button onClick={onClose}>Cancel</button>
        <button className="primary danger" onClick={onConfirm}>
          {confirmLabel}
        </button>
      </footer>
    </Modal>
  );
}

export function SettingsDialog({
  preferences,
  onChange,
  onClose,
}: {
  preferences: UserPreferences;
  /** Takes a change of the latest preferences, so quick successive changes never undo each other. */
  onChange: (change: (current: UserPreferences) => UserPreferences) => void;
  onClose: () => void;
}) {
  const zoom = clampZoom(preferences.zoomLevel);
  return (
    <Modal title="Settings" onClose={onClose} className="settings-dialog">
      <label>
        Theme
        <select
          value={preferences.theme}
          onChange={(event) => {
            const theme = event.target.value;
            onChange((current) => ({ ...current, theme }));
          }}
        >
          <option value="dark">Dark</option>
          <option value="light">Light</option>
        </select>
      </label>
      <label>
        Zoom {Math.round(zoom * 100)}%
        <input
          type="range"
          min={0.5}
          max={2}
          step={0.1}
          value={zoom}
          onChange={(event) => {
            const zoomLevel = Number(event.target.value);
            onChange((current) => ({ ...current, zoomLevel }));
          }}
        />
      </label>
      <label className="check">
        <input
          type="checkbox"
          checked={!preferences.disableHealthCheck}
          onChange={(event) => {
            const disableHealthCheck = !event.target.checked;
            onChange((current) => ({ ...current, disableHealthCheck }));
          }}
        />
        Share logs for crashes and failures
      </label>
      <label className="check">
        <input
          type="checkbox"
          checked={!preferences.disableTrackEvents}
          onChange={(event) => {
            const disableTrackEvents = !event.target.checked;
            onChange((current) => ({ ...current, disableTrackEvents }));
          }}
        />
        Share product usage
      </label>
      <footer>
        <button className="primary" onClick={onClose}>
          Done
        </button>
      </footer>
    </Modal>
  );
}

export function IssueReportDialog({
  systemInfo,
  requester,
  logFile,
  onClose,
  onSent,
}: {
  systemInfo: string;
  requester: string;
  logFile: string;
  onClose: () => void;
  onSent: (warning?: string) => void;
}) {
  const [summary, setSummary] = useState('');
  const [description, setDescription] = useState('');
  const [sending, setSending] = useState(false);
  const [error, setError] = useState('');

  async function send() {
    if (!summary.trim()) return setError('Describe the problem in a few words.');
    setSending(true);
    setError('');
    try {
      const outcome = await createIssueReport(
        issueReportBody({ summary, description, requester, systemInfo }, interfaceConfig.issueProjectKey),
        logFile,
      );
      if (outcome.kind === 'failed') return setError(outcome.message);
      onSent(outcome.kind === 'sent-without-log' ? outcome.message : undefined);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSending(false);
    }
  }

  return (
    <Modal title={logFile ? 'Share debug logs' : 'Report an issue'} onClose={onClose} className="issue-dialog">
      <label>
        Summary
        <input value={summary} onChange={(event) => setSummary(event.target.value)} />
      </label>
      <label>
        What happened?
        <textarea rows={6} value={description} onChange={(event) => setDescription(event.target.value)} />
      </label>
      <p className="muted">
        Sent as {requester || 'unknown user'}, with this computer's system information
        {logFile ? ' and the debug logs' : ''}.
      </p>
      {error && <p className="error">{error}</p>}
      <footer>
        <button onClick={onClose}>Cancel</button>
        <button className="primary" onClick={send} disabled={sending}>
          {sending ? 'Sending…' : 'Send'}
        </button>
      </footer>
    </Modal>
  );
}
