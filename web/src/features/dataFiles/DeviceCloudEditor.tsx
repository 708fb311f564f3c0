// The device-cloud settings and what the cloud holds: the provider and its sealed credentials,
// the apps stored there (listed, uploaded, deleted) and its devices by system. The screens use
// the settings as they stand in the editor, saved or not.
import { useEffect, useState } from 'react';
import { errorText } from '../../backend/errors';
import * as files from '../../backend/files';
import { deleteCloudApp, listCloudApps, listCloudDevices, uploadCloudApp } from '../../backend/deviceCloud';
import {
  CLOUD_PROVIDERS,
  DATA_FORMATS,
  PCLOUDY_DATA_CENTERS,
  deviceCloudConfig,
  type DeviceCloudSettings,
} from '../../formats/data';
import { devicesFor, type CloudApp, type CloudDevice } from '../../formats/deviceCloud';
import type { JsonValue } from '../../records';
import type { EditorProps } from '../workspace';
import { DataEditor } from './DataEditor';
import { SecretField } from '../editors';

const SYSTEMS = [
  { id: 'android', label: 'Android' },
  { id: 'ios', label: 'iOS' },
];

export function DeviceCloudEditor({ path, text }: EditorProps) {
  return (
    <DataEditor<DeviceCloudSettings> path={path} text={text} title="Device Cloud" format={DATA_FORMATS.DEVICE_CLOUD}>
      {(settings, change) => (
        <>
          <SettingsForm settings={settings} change={change} />
          <CloudScreens settings={settings} />
        </>
      )}
    </DataEditor>
  );
}

function SettingsForm({
  settings,
  change,
}: {
  settings: DeviceCloudSettings;
  change: (next: DeviceCloudSettings, key?: string) => void;
}) {
  const pCloudy = settings.provider === 'PCloudy';
  return (
    <section className="data-card" aria-label="Device-cloud settings">
      <div className="form-grid">
        <label>
          Provider
          <select
            aria-label="Provider"
            value={settings.provider}
            onChange={(event) =>
              change({ ...settings, provider: event.target.value as DeviceCloudSettings['provider'] })
            }
          >
            {CLOUD_PROVIDERS.map((provider) => (
              <option key={provider.id} value={provider.id}>
                {provider.label}
              </option>
            ))}
          </select>
        </label>
        <div className="field">
          <span>User name</span>
          <SecretField
            label="User name"
            sealed={settings.userName}
            onSealed={(userName) => change({ ...settings, userName })}
          />
        </div>
        <div className="field">
          <span>{pCloudy ? 'API key' : 'Access key'}</span>
          <SecretField
            label="Access key"
            sealed={settings.accessKey}
            onSealed={(accessKey) => change({ ...settings, accessKey })}
          />
        </div>
        {pCloudy && (
          <>
            <label>
              Data centre
              <select
                aria-label="Data centre"
                value={settings.dataCenter}
                onChange={(event) => change({ ...settings, dataCenter: event.target.value })}
              >
                {PCLOUDY_DATA_CENTERS.map((name) => (
                  <option key={name}>{name}</option>
                ))}
              </select>
            </label>
            {settings.dataCenter === 'Private' && (
              <label>
                Private address
                <input
                  aria-label="Private address"
                  value={settings.privateUrl}
                  placeholder="https://pcloudy.example.com"
                  onChange={(event) => change({ ...settings, privateUrl: event.target.value }, 'privateUrl')}
                />
              </label>
            )}
            <div className="field">
              <span>Token (optional)</span>
              <SecretField
                label="Token"
                sealed={settings.authToken}
                onSealed={(authToken) => change({ ...settings, authToken })}
              />
            </div>
          </>
        )}
      </div>
    </section>
  );
}

type Load<T> =
  { state: 'idle' } | { state: 'loading' } | { state: 'done'; items: T[] } | { state: 'failed'; error: string };

function CloudScreens({ settings }: { settings: DeviceCloudSettings }) {
  const provider = settings.provider;
  const config = deviceCloudConfig(settings) as JsonValue;
  const configKey = JSON.stringify([provider, config]);
  const [os, setOs] = useState('android');
  const [apps, setApps] = useState<Load<CloudApp>>({ state: 'idle' });
  const [devices, setDevices] = useState<Load<CloudDevice>>({ state: 'idle' });
  const [notice, setNotice] = useState<{ kind: 'ok' | 'error'; text: string } | null>(null);

  // Lists read under other settings are dropped.
  useEffect(() => {
    setApps({ state: 'idle' });
    setDevices({ state: 'idle' });
  }, [configKey]);

  const loadApps = async () => {
    setApps({ state: 'loading' });
    try {
      setApps({ state: 'done', items: await listCloudApps(provider, config, os, '') });
    } catch (error) {
      setApps({ state: 'failed', error: errorText(error) });
    }
  };
  const loadDevices = async () => {
    setDevices({ state: 'loading' });
    try {
      setDevices({ state: 'done', items: await listCloudDevices(provider, config, os) });
    } catch (error) {
      setDevices({ state: 'failed', error: errorText(error) });
    }
  };
  const remove = async (app: CloudApp) => {
    setNotice(null);
    try {
      await deleteCloudApp(provider, config, app);
      setNotice({ kind: 'ok', text: `Deleted ${app.name} ${app.version}`.trim() });
      await loadApps();
    } catch (error) {
      setNotice({ kind: 'error', text: `Not deleted: ${errorText(error)}` });
    }
  };

  return (
    <section className="cloud-screens" aria-label="Device cloud">
      <div className="cloud-bar">
        <span className="view-switch" role="tablist" aria-label="System">
          {SYSTEMS.map((system) => (
            <button
              key={system.id}
              role="tab"
              aria-selected={os === system.id}
              className={os === system.id ? 'active' : ''}
              onClick={() => setOs(system.id)}
            >
              {system.label}
            </button>
          ))}
        </span>
        <button onClick={() => void loadApps()} disabled={apps.state === 'loading'}>
          List apps
        </button>
        <button onClick={() => void loadDevices()} disabled={devices.state === 'loading'}>
          List devices
        </button>
      </div>
      {notice && (
        <p className={notice.kind === 'ok' ? 'ok-text' : 'error'} role={notice.kind === 'ok' ? 'status' : 'alert'}>
          {notice.text}
        </p>
      )}
      <div className="cloud-panels">
        <div className="data-card">
          <h4 className="editor-heading">Apps</h4>
          <LoadState load={apps} what="apps" />
          {apps.state === 'done' && (
            <table className="grid" aria-label="Apps in the device cloud">
              <thead>
                <tr>
                  <th>App</th>
                  <th>Version</th>
                  <th>Uploaded</th>
                  <th />
                </tr>
              </thead>
              <tbody>
                {apps.items.map((app) => (
                  <tr key={app.id} data-app={app.id}>
                    <td>{app.name}</td>
                    <td>{app.version}</td>
                    <td>{app.uploadedAt}</td>
                    <td className="grid-tools">
                      <button className="danger" onClick={() => void remove(app)}>
                        Delete
                      </button>
                    </td>
                  </tr>
                ))}
                {apps.items.length === 0 && (
                  <tr>
                    <td colSpan={4} className="muted">
                      No apps stored
                    </td>
                  </tr>
                )}
              </tbody>
            </table>
          )}
          <UploadForm
            os={os}
            onUpload={async (upload) => {
              await uploadCloudApp(provider, config, upload);
              await loadApps();
            }}
          />
        </div>
        <div className="data-card">
          <h4 className="editor-heading">Devices</h4>
          <LoadState load={devices} what="devices" />
          {devices.state === 'done' && (
            <table className="grid" aria-label="Devices in the device cloud">
              <thead>
                <tr>
                  <th>Device</th>
                  <th>Version</th>
                  <th>Available</th>
                </tr>
              </thead>
              <tbody>
                {devicesFor(devices.items, os).map((device, index) => (
                  <tr key={index}>
                    <td>{device.name}</td>
                    <td>{device.osVersion}</td>
                    <td>{device.available ? 'yes' : 'no'}</td>
                  </tr>
                ))}
                {devicesFor(devices.items, os).length === 0 && (
                  <tr>
                    <td colSpan={3} className="muted">
                      No {os === 'ios' ? 'iOS' : 'Android'} devices
                    </td>
                  </tr>
                )}
              </tbody>
            </table>
          )}
        </div>
      </div>
    </section>
  );
}

function LoadState<T>({ load, what }: { load: Load<T>; what: string }) {
  if (load.state === 'idle') return <p className="muted">Not listed yet.</p>;
  if (load.state === 'loading') return <p className="muted busy">Asking the device cloud for its {what}…</p>;
  if (load.state === 'failed')
    return (
      <p className="error" role="alert">
        {load.error}
      </p>
    );
  return null;
}

function UploadForm({
  os,
  onUpload,
}: {
  os: string;
  onUpload: (upload: { filePath: string; mobileOs: string; appName: string; appVersion: string }) => Promise<void>;
}) {
  const [filePath, setFilePath] = useState('');
  const [appName, setAppName] = useState('');
  const [appVersion, setAppVersion] = useState('');
  const [started, setStarted] = useState<number | null>(null);
  const [elapsed, setElapsed] = useState(0);
  const [result, setResult] = useState<{ kind: 'ok' | 'error'; text: string } | null>(null);

  useEffect(() => {
    if (started === null) return;
    const timer = setInterval(() => setElapsed(Math.round((Date.now() - started) / 1000)), 1000);
    return () => clearInterval(timer);
  }, [started]);

  const choose = async () => {
    const chosen = await files.chooseFile('The app to upload', '', [
      { name: os === 'ios' ? 'iOS app' : 'Android app', extensions: os === 'ios' ? ['ipa'] : ['apk', 'aab'] },
    ]);
    if (chosen) {
      setFilePath(chosen);
      if (appName === '') setAppName((chosen.split(/[\\/]/).pop() ?? '').replace(/\.[^.]*$/, ''));
    }
  };
  const upload = async () => {
    setResult(null);
    setStarted(Date.now());
    setElapsed(0);
    try {
      await onUpload({ filePath, mobileOs: os, appName, appVersion });
      setResult({ kind: 'ok', text: `Uploaded ${appName}` });
    } catch (error) {
      setResult({ kind: 'error', text: `Upload failed: ${errorText(error)}` });
    } finally {
      setStarted(null);
    }
  };
  const uploading = started !== null;
  return (
    <form
      className="upload-form"
      aria-label="Upload an app"
      onSubmit={(event) => {
        event.preventDefault();
        void upload();
      }}
    >
      <h4 className="editor-heading">Upload an app</h4>
      <div className="form-grid">
        <div className="field">
          <span>File</span>
          <span className="with-tool">
            <input aria-label="App file" value={filePath} onChange={(event) => setFilePath(event.target.value)} />
            <button type="button" onClick={() => void choose()}>
              Choose…
            </button>
          </span>
        </div>
        <label>
          App name
          <input aria-label="App name" value={appName} onChange={(event) => setAppName(event.target.value)} />
        </label>
        <label>
          Version
          <input
            aria-label="App version"
            value={appVersion}
            placeholder="today's date when empty"
            onChange={(event) => setAppVersion(event.target.value)}
          />
        </label>
      </div>
      <div className="upload-actions">
        <button className="primary" type="submit" disabled={uploading || filePath === '' || appName.trim() === ''}>
          Upload
        </button>
        {uploading && (
          <span className="upload-progress" role="status">
            <progress aria-label="Uploading" /> Uploading… {elapsed}s
          </span>
        )}
        {result && (
          <span className={result.kind === 'ok' ? 'ok-text' : 'error'} role={result.kind === 'ok' ? 'status' : 'alert'}>
            {result.text}
          </span>
        )}
      </div>
    </form>
  );
}
