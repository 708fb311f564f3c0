// The device manager of a mobile project: the mobile tools' state (checked, set up, cleaned by
// the runner), the Appium ports and local emulators. Each action runs the runner once and
// shows its answer, or the runner's own error text.
import { useState } from 'react';
import { errorText } from '../../backend/errors';
import { Modal } from '../../ui';
import {
  changeMobileDependencies,
  checkMobileDependencies,
  checkMobilePorts,
  emulator,
  freeMobilePorts,
  type ToolResult,
} from '../tools';

type Shown = { busy: string } | { ok: boolean; text: string } | null;

function describe(value: unknown): string {
  return typeof value === 'string' ? value : JSON.stringify(value, null, 2);
}

export function DeviceManager({ projectPath, onClose }: { projectPath: string; onClose: () => void }) {
  const [os, setOs] = useState('android');
  const [name, setName] = useState('');
  const [shown, setShown] = useState<Shown>(null);
  const busy = shown !== null && 'busy' in shown;

  const run = async (
    what: string,
    action: () => Promise<ToolResult<unknown>>,
    success?: (value: unknown) => string,
  ) => {
    setShown({ busy: what });
    try {
      const result = await action();
      setShown(
        result.ok
          ? { ok: true, text: success ? success(result.value) : describe(result.value) }
          : { ok: false, text: result.error },
      );
    } catch (error) {
      setShown({ ok: false, text: errorText(error) });
    }
  };
  const ports = (value: unknown) => {
    const { free, busy: taken } = value as { free: number[]; busy: number[] };
    return `Free: ${free.join(', ') || 'none'}\nBusy: ${taken.join(', ') || 'none'}`;
  };

  return (
    <Modal title="Device Manager" onClose={onClose} className="device-manager">
      <div className="form-grid">
        <label>
          System
          <select aria-label="System" value={os} onChange={(event) => setOs(event.target.value)}>
            <option value="android">Android</option>
            <option value="ios">iOS</option>
          </select>
        </label>
      </div>
      <h4 className="editor-heading">Mobile tools</h4>
      <div className="upload-actions">
        <button
          disabled={busy}
          onClick={() => void run('Checking the mobile tools…', () => checkMobileDependencies(projectPath, os))}
        >
          Check
        </button>
        <button
          disabled={busy}
          onClick={() =>
            void run(
              'Setting up the mobile tools…',
              () => changeMobileDependencies({ projectFolder: projectPath, action: 'setup', os, dependencies: 'all' }),
              () => 'Set up',
            )
          }
        >
          Set up
        </button>
        <button
          disabled={busy}
          onClick={() =>
            void run(
              'Cleaning the mobile tools…',
              () => changeMobileDependencies({ projectFolder: projectPath, action: 'clean', os, dependencies: 'all' }),
              () => 'Cleaned',
            )
          }
        >
          Clean
        </button>
      </div>
      <h4 className="editor-heading">Appium ports 4723-4732</h4>
      <div className="upload-actions">
        <button disabled={busy} onClick={() => void run('Checking the ports…', () => checkMobilePorts(), ports)}>
          Check ports
        </button>
        <button disabled={busy} onClick={() => void run('Freeing the ports…', () => freeMobilePorts(), ports)}>
          Free ports
        </button>
      </div>
      <h4 className="editor-heading">Emulator</h4>
      <div className="upload-actions">
        <input
          aria-label="Emulator name"
          value={name}
          placeholder="Pixel_8_API_34"
          onChange={(event) => setName(event.target.value)}
        />
        <button
          disabled={busy || name.trim() === ''}
          onClick={() =>
            void run(
              'Starting the emulator…',
              () => emulator({ projectFolder: projectPath, action: 'start-emulator', os, name }),
              () => `Started ${name}`,
            )
          }
        >
          Start
        </button>
        <button
          className="danger"
          disabled={busy || name.trim() === ''}
          onClick={() =>
            void run(
              'Deleting the emulator…',
              () => emulator({ projectFolder: projectPath, action: 'delete-emulator', os, name }),
              () => `Deleted ${name}`,
            )
          }
        >
          Delete
        </button>
      </div>
      {shown && 'busy' in shown && (
        <p className="muted busy" role="status">
          {shown.busy}
        </p>
      )}
      {shown && !('busy' in shown) && (
        <pre className={shown.ok ? 'ok-text tool-answer' : 'error tool-answer'} role={shown.ok ? 'status' : 'alert'}>
          {shown.text}
        </pre>
      )}
      <footer>
        <button className="primary" onClick={onClose}>
          Close
        </button>
      </footer>
    </Modal>
  );
}
