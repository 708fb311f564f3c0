// The environment file, constants and URL constants, secrets and mobile apps.
import { useState } from 'react';
import * as files from '../../backend/files';
import {
  DATA_FORMATS,
  isSealed,
  unsealedCells,
  type ConstantsFile,
  type Environment,
  type EnvironmentFile,
  type MobileApp,
  type SecretsFile,
  type ValueRow,
} from '../../formats/data';
import { sealSecret } from '../../backend/secrets';
import { useWorkspace, workspaceStore, type EditorProps } from '../workspace';
import { DATA_EVENTS, track } from './analytics';
import { DataEditor } from './DataEditor';
import { PairsTable } from './PairsTable';
import { ReachabilityCheck } from './Reachability';
import { SecretField } from '../editors';
import { useEnvironmentNames } from './projectFiles';

function newEnvironmentName(environments: Environment[]): string {
  const names = new Set(environments.map((environment) => environment.name));
  let n = environments.length + 1;
  while (names.has(`environment${n}`)) n += 1;
  return `environment${n}`;
}

export function EnvironmentFileEditor({ path, text }: EditorProps) {
  const chosen = useWorkspace((state) => state.preferences?.environment ?? '');
  const choose = (name: string) => workspaceStore.getState().update((prefs) => ({ ...prefs, environment: name }));
  return (
    <DataEditor<EnvironmentFile> path={path} text={text} title="Environments" format={DATA_FORMATS.ENVIRONMENT}>
      {(file, change) => {
        const setEnvironment = (index: number, next: Environment, key?: string) =>
          change({ ...file, environments: file.environments.map((entry, at) => (at === index ? next : entry)) }, key);
        return (
          <>
            <p className="muted">
              Each environment is a place the app under test runs. The one used for runs is marked; runs get its base
              address and variables.
            </p>
            {file.environments.map((environment, index) => (
              <section className="data-card environment-card" key={index} data-environment={environment.name}>
                <header className="card-header">
                  <label className="run-choice" title="Use this environment for runs">
                    <input
                      type="radio"
                      name="run-environment"
                      checked={chosen !== '' && chosen === environment.name}
                      onChange={() => choose(environment.name)}
                    />
                    Used for runs
                  </label>
                  <span className="spacer" />
                  <button
                    className="danger"
                    onClick={() => change({ ...file, environments: file.environments.filter((_, at) => at !== index) })}
                  >
                    Remove
                  </button>
                </header>
                <div className="form-grid">
                  <label>
                    Name
                    <input
                      aria-label="Environment name"
                      value={environment.name}
                      onChange={(event) =>
                        setEnvironment(index, { ...environment, name: event.target.value }, `name:${index}`)
                      }
                    />
                  </label>
                  <div className="field wide">
                    <span>Base address</span>
                    <span className="with-tool">
                      <input
                        aria-label="Base address"
                        value={environment.baseUrl}
                        placeholder="https://staging.example.com"
                        onChange={(event) =>
                          setEnvironment(index, { ...environment, baseUrl: event.target.value }, `url:${index}`)
                        }
                      />
                      <ReachabilityCheck address={environment.baseUrl} />
                    </span>
                  </div>
                </div>
                <h4 className="editor-heading">Variables</h4>
                <PairsTable
                  label={`Variables of ${environment.name}`}
                  pairs={environment.variables}
                  make={() => ({ name: '', value: '' })}
                  onChange={(variables, key) =>
                    setEnvironment(index, { ...environment, variables }, key && `${key}:${index}`)
                  }
                />
              </section>
            ))}
            <button
              className="primary-outline"
              onClick={() => {
                const name = newEnvironmentName(file.environments);
                change({ ...file, environments: [...file.environments, { name, baseUrl: '', variables: [] }] });
                track(DATA_EVENTS.createdEnvironment, { name });
              }}
            >
              + Environment
            </button>
          </>
        );
      }}
    </DataEditor>
  );
}

/** Rows of values by environment: the default, then a column per environment (empty = the default). */
function ValuesTable({
  rows,
  environments,
  onChange,
  label,
  cell,
}: {
  rows: ValueRow[];
  environments: string[];
  onChange: (rows: ValueRow[], key?: string) => void;
  label: string;
  cell: (value: string, set: (value: string) => void, label: string) => React.ReactNode;
}) {
  const setRow = (index: number, next: ValueRow, key?: string) =>
    onChange(
      rows.map((row, at) => (at === index ? next : row)),
      key,
    );
  return (
    <table className="grid values-table" aria-label={label}>
      <thead>
        <tr>
          <th>Name</th>
          <th>Default</th>
          {environments.map((name) => (
            <th key={name}>{name}</th>
          ))}
          <th className="grid-tools">
            <button onClick={() => onChange([...rows, { name: '', value: '', values: {} }])}>+ Add</button>
          </th>
        </tr>
      </thead>
      <tbody>
        {rows.map((row, index) => (
          <tr key={index} data-row={row.name}>
            <td>
              <input
                aria-label={`Name ${index + 1}`}
                value={row.name}
                onChange={(event) => setRow(index, { ...row, name: event.target.value }, `name:${index}`)}
              />
            </td>
            <td>
              {cell(
                row.value,
                (value) => setRow(index, { ...row, value }, `value:${index}`),
                `${row.name || 'Row'} default`,
              )}
            </td>
            {environments.map((name) => (
              <td key={name}>
                {cell(
                  row.values[name] ?? '',
                  (value) =>
                    setRow(index, { ...row, values: { ...row.values, [name]: value } }, `value:${index}:${name}`),
                  `${row.name || 'Row'} in ${name}`,
                )}
              </td>
            ))}
            <td className="grid-tools">
              <button
                className="icon"
                title={`Remove ${row.name || `row ${index + 1}`}`}
                onClick={() => onChange(rows.filter((_, at) => at !== index))}
              >
                ×
              </button>
            </td>
          </tr>
        ))}
        {rows.length === 0 && (
          <tr>
            <td colSpan={environments.length + 3} className="muted">
              None yet
            </td>
          </tr>
        )}
      </tbody>
    </table>
  );
}

export function ConstantsEditor({ project, path, text, fileType }: EditorProps) {
  const environments = useEnvironmentNames(project.path);
  const urls = fileType === 'URL_CONSTANTS';
  return (
    <DataEditor<ConstantsFile>
      path={path}
      text={text}
      title={urls ? 'URLs' : 'Constants'}
      format={urls ? DATA_FORMATS.URL_CONSTANTS : DATA_FORMATS.CONSTANTS}
    >
      {(file, change) => (
        <ValuesTable
          label={urls ? 'URLs' : 'Constants'}
          rows={file.constants}
          environments={environments}
          onChange={(constants, key) => change({ ...file, constants }, key)}
          cell={(value, set, label) => (
            <input
              aria-label={label}
              value={value}
              placeholder={urls ? 'https://…' : ''}
              onChange={(event) => set(event.target.value)}
            />
          )}
        />
      )}
    </DataEditor>
  );
}

/** Seals what a hand edit of the file left in the clear, before the write. */
async function sealLeftovers(file: SecretsFile): Promise<SecretsFile> {
  if (unsealedCells(file, isSealed).length === 0) return file;
  const seal = async (value: string) => (isSealed(value) ? value : sealSecret(value));
  const secrets = await Promise.all(
    file.secrets.map(async (row) => ({
      ...row,
      value: await seal(row.value),
      values: Object.fromEntries(
        await Promise.all(Object.entries(row.values).map(async ([name, value]) => [name, await seal(value)] as const)),
      ),
    })),
  );
  return { ...file, secrets };
}

export function SecretsEditor({ project, path, text }: EditorProps) {
  const environments = useEnvironmentNames(project.path);
  return (
    <DataEditor<SecretsFile>
      path={path}
      text={text}
      title="Secrets"
      format={DATA_FORMATS.SECRETS}
      beforeSave={sealLeftovers}
    >
      {(file, change) => {
        const plain = unsealedCells(file, isSealed).length;
        return (
          <>
            <p className="muted">Values are sealed before they reach the file; reveal one to see or change it.</p>
            {plain > 0 && (
              <p className="warning" role="alert">
                {plain} value(s) in this file are not sealed. Saving seals them.
              </p>
            )}
            <ValuesTable
              label="Secrets"
              rows={file.secrets}
              environments={environments}
              onChange={(secrets, key) => change({ ...file, secrets }, key)}
              cell={(value, set, label) => <SecretField sealed={value} onSealed={set} label={label} />}
            />
          </>
        );
      }}
    </DataEditor>
  );
}

export function MobileAppsEditor({ path, text }: EditorProps) {
  const appPaths = useWorkspace((state) => state.preferences?.appPaths ?? {});
  const [problem, setProblem] = useState('');
  const setLocalPath = (name: string, local: string) =>
    workspaceStore.getState().update((prefs) => ({ ...prefs, appPaths: { ...prefs.appPaths, [name]: local } }));
  const chooseBuild = async (app: MobileApp) => {
    setProblem('');
    try {
      const chosen = await files.chooseFile(`The build of ${app.name}`, '', [
        {
          name: app.os === 'ios' ? 'iOS app' : 'Android app',
          extensions: app.os === 'ios' ? ['ipa', 'app', 'zip'] : ['apk', 'aab'],
        },
      ]);
      if (chosen) setLocalPath(app.name, chosen);
    } catch (error) {
      setProblem(String(error));
    }
  };
  return (
    <DataEditor path={path} text={text} title="Mobile Apps" format={DATA_FORMATS.MOBILE_APPS}>
      {(file, change) => {
        const setApp = (index: number, next: MobileApp, key?: string) =>
          change({ ...file, apps: file.apps.map((app, at) => (at === index ? next : app)) }, key);
        return (
          <>
            <p className="muted">
              The build of each app on this computer is yours alone and is not written to the project.
            </p>
            {problem && <p className="error">{problem}</p>}
            <table className="grid" aria-label="Mobile apps">
              <thead>
                <tr>
                  <th>Name</th>
                  <th>System</th>
                  <th>Package or bundle id</th>
                  <th>Activity (Android)</th>
                  <th>Build on this computer</th>
                  <th className="grid-tools">
                    <button
                      onClick={() =>
                        change({ ...file, apps: [...file.apps, { name: '', os: 'android', appId: '', activity: '' }] })
                      }
                    >
                      + App
                    </button>
                  </th>
                </tr>
              </thead>
              <tbody>
                {file.apps.map((app, index) => (
                  <tr key={index}>
                    <td>
                      <input
                        aria-label="App name"
                        value={app.name}
                        onChange={(event) => setApp(index, { ...app, name: event.target.value }, `name:${index}`)}
                      />
                    </td>
                    <td>
                      <select
                        aria-label="System"
                        value={app.os}
                        onChange={(event) => setApp(index, { ...app, os: event.target.value as MobileApp['os'] })}
                      >
                        <option value="android">Android</option>
                        <option value="ios">iOS</option>
                      </select>
                    </td>
                    <td>
                      <input
                        aria-label="Package or bundle id"
                        value={app.appId}
                        onChange={(event) => setApp(index, { ...app, appId: event.target.value }, `id:${index}`)}
                      />
                    </td>
                    <td>
                      <input
                        aria-label="Activity"
                        value={app.activity}
                        disabled={app.os === 'ios'}
                        onChange={(event) =>
                          setApp(index, { ...app, activity: event.target.value }, `activity:${index}`)
                        }
                      />
                    </td>
                    <td>
                      <span className="with-tool">
                        <span className="path-text" title={String(appPaths[app.name] ?? '')}>
                          {String(appPaths[app.name] ?? '') || <span className="muted">not chosen</span>}
                        </span>
                        <button disabled={app.name === ''} onClick={() => void chooseBuild(app)}>
                          Choose…
                        </button>
                      </span>
                    </td>
                    <td className="grid-tools">
                      <button
                        className="icon"
                        title={`Remove ${app.name}`}
                        onClick={() => change({ ...file, apps: file.apps.filter((_, at) => at !== index) })}
                      >
                        ×
                      </button>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </>
        );
      }}
    </DataEditor>
  );
}
