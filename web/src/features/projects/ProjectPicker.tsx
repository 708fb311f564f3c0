import { useEffect, useState } from 'react';
import { errorText } from '../../backend/errors';
import * as files from '../../backend/files';
import {
  ServiceUnreachableError,
  createServiceProject,
  listServiceProjects,
  updateServiceProject,
  type ServiceProject,
} from '../../services/productService';
import { projectFolders } from '../../formats/fileTypes';
import { folderMark, folderProblem } from './folders';

export interface LocalProject {
  name: string;
  path: string;
  project_uniq_id: string;
  mode?: string;
  automation_types?: Record<string, boolean>;
}

export function isLocalProject(value: unknown): value is LocalProject {
  const project = value as LocalProject;
  return (
    typeof project === 'object' &&
    project !== null &&
    typeof project.path === 'string' &&
    typeof project.name === 'string'
  );
}

function freshId(): string {
  return crypto.randomUUID();
}

type RemoteList =
  | { kind: 'loading' }
  | { kind: 'ready'; projects: ServiceProject[] }
  | { kind: 'failed'; text: string; unreachable: boolean };

/** What is at each recent project's path; a path not checked yet counts as a folder. */
function useFolderStates(projects: LocalProject[]): Record<string, files.FolderState> {
  const [states, setStates] = useState<Record<string, files.FolderState>>({});
  const key = projects.map((project) => project.path).join('\n');
  useEffect(() => {
    let current = true;
    const paths = key ? key.split('\n') : [];
    void Promise.all(
      paths.map(async (path) => [path, await files.folderState(path).catch(() => 'folder' as const)] as const),
    ).then((found) => {
      if (current) setStates(Object.fromEntries(found));
    });
    return () => {
      current = false;
    };
  }, [key]);
  return states;
}

export function ProjectPicker({
  localProjects,
  onOpen,
  onError,
  user,
  onLogOut,
  connection = 'online',
  onRetry = async () => undefined,
  onRemove,
  onLocate,
}: {
  localProjects: LocalProject[];
  onOpen: (project: LocalProject) => void;
  onError: (text: string) => void;
  user: Record<string, unknown> | null;
  onLogOut: () => void;
  /** Whether the account service answered last; the local projects open either way. */
  connection?: 'online' | 'offline';
  /** Asks the service again (the sign-in check); the project list is read again after it. */
  onRetry?: () => Promise<void>;
  /** Takes a project off the recent list (its folder is left alone). */
  onRemove: (project: LocalProject) => void;
  /** Points a recent project at the folder it was moved to. */
  onLocate: (project: LocalProject, folder: string) => void;
}) {
  const [remote, setRemote] = useState<RemoteList>({ kind: 'loading' });
  const [reads, setReads] = useState(0);
  const [retrying, setRetrying] = useState(false);
  const [creating, setCreating] = useState(false);
  const [name, setName] = useState('');
  const [types, setTypes] = useState({ web: true, api: false, mobile: false });
  const [busy, setBusy] = useState(false);
  const folderStates = useFolderStates(localProjects);

  // Read again on a retry and whenever the service comes back.
  useEffect(() => {
    let current = true;
    setRemote({ kind: 'loading' });
    listServiceProjects().then(
      (projects) => current && setRemote({ kind: 'ready', projects }),
      (error) =>
        current &&
        setRemote({
          kind: 'failed',
          text: errorText(error),
          unreachable: error instanceof ServiceUnreachableError,
        }),
    );
    return () => {
      current = false;
    };
  }, [reads, connection]);

  const unreachable = connection === 'offline' || (remote.kind === 'failed' && remote.unreachable);
  const localById = new Map(localProjects.map((project) => [project.project_uniq_id, project]));

  async function retry() {
    setRetrying(true);
    try {
      await onRetry();
    } finally {
      setRetrying(false);
      setReads((count) => count + 1);
    }
  }

  async function locate(project: LocalProject) {
    const folder = await files.chooseFolder(`Locate the folder of "${project.name}"`);
    if (!folder) return;
    const problem = folderProblem({ name: project.name, path: folder }, await files.folderState(folder));
    if (problem) return onError(problem);
    onLocate(project, folder);
  }

  async function openRemote(project: ServiceProject) {
    const known = localById.get(project.project_uniq_id);
    if (known) return onOpen({ ...known, mode: project.mode, automation_types: project.automation_types });
    const folder = await files.chooseFolder(`Choose the folder of "${project.name}"`);
    if (!folder) return;
    onOpen({
      name: project.name,
      path: folder,
      project_uniq_id: project.project_uniq_id,
      mode: project.mode,
      automation_types: project.automation_types,
    });
  }

  // A project folder that is on this computer but not (yet) known here: named after its folder.
  async function openFolder() {
    const folder = await files.chooseFolder('Open a project folder');
    if (!folder) return;
    const known = localProjects.find((project) => project.path === folder);
    if (known) return onOpen(known);
    const name = folder.split(/[\\/]/).filter(Boolean).pop() ?? folder;
    const problem = folderProblem({ name, path: folder }, await files.folderState(folder));
    if (problem) return onError(problem);
    onOpen({ name, path: folder, project_uniq_id: freshId(), mode: 'native' });
  }

  async function create() {
    const trimmed = name.trim();
    if (!trimmed) return onError('Give the project a name.');
    if (!Object.values(types).some(Boolean)) return onError('Choose at least one automation type.');
    const folder = await files.chooseFolder('Choose a folder for the new project');
    if (!folder) return;
    setBusy(true);
    try {
      const project = { name: trimmed, project_uniq_id: freshId(), automation_types: types };
      await createServiceProject(project);
      await files.createFolder(folder);
      for (const section of projectFolders(types)) await files.createFolder(await files.joinPath(folder, section));
      // The project exists on the service now; a failed set-up mark is shown, not fatal.
      await updateServiceProject({ ...project, setup_complete: true }).catch((error) => onError(errorText(error)));
      onOpen({ ...project, path: folder, mode: 'native' });
    } catch (error) {
      onError(errorText(error));
    } finally {
      setBusy(false);
    }
  }

  return (
    <main className="screen picker" data-screen="project-picker">
      <header className="picker-header">
        <h1>Projects</h1>
        <span className="muted">{typeof user?.email === 'string' ? user.email : ''}</span>
        <button onClick={onLogOut}>Log out</button>
      </header>
      {unreachable && (
        <p className="connection-state" role="status" data-connection="offline">
          <span>
            The Kestrafin service could not be reached. Your projects on this computer still open; the organisation's
            projects come back with the connection.
          </span>
          <button onClick={() => void retry()} disabled={retrying}>
            {retrying ? 'Retrying…' : 'Retry'}
          </button>
        </p>
      )}
      <section>
        <h2>
          Recent on this computer{' '}
          <button className="link" onClick={() => void openFolder().catch((error) => onError(errorText(error)))}>
            Open folder…
          </button>
        </h2>
        {localProjects.length === 0 && <p className="muted">No project opened yet.</p>}
        <ul className="project-list">
          {localProjects.map((project) => {
            const state = folderStates[project.path] ?? 'folder';
            const problem = folderProblem(project, state);
            return (
              <li key={project.path} className={problem ? 'unavailable' : undefined}>
                {problem ? (
                  <div className="project" data-folder-state={state}>
                    <strong>{project.name}</strong>
                    <span className="folder-mark">{folderMark(state)}</span>
                    <span className="muted">{project.path}</span>
                    <span className="project-actions">
                      <button
                        onClick={() => void locate(project).catch((error) => onError(errorText(error)))}
                        aria-label={`Locate the folder of ${project.name}`}
                      >
                        Locate…
                      </button>
                      <button onClick={() => onRemove(project)} aria-label={`Remove ${project.name} from the list`}>
                        Remove
                      </button>
                    </span>
                  </div>
                ) : (
                  <button className="project" onClick={() => onOpen(project)}>
                    <strong>{project.name}</strong>
                    <span className="muted">{project.path}</span>
                  </button>
                )}
              </li>
            );
          })}
        </ul>
      </section>
      <section>
        <h2>Your organisation's projects</h2>
        {remote.kind === 'loading' && <p className="muted">Loading…</p>}
        {remote.kind === 'failed' && !remote.unreachable && (
          <p className="error">
            {remote.text}{' '}
            <button className="link" onClick={() => void retry()} disabled={retrying}>
              Retry
            </button>
          </p>
        )}
        <ul className="project-list">
          {(remote.kind === 'ready' ? remote.projects : []).map((project) => (
            <li key={project.project_uniq_id}>
              <button className="project" onClick={() => openRemote(project)}>
                <strong>{project.name}</strong>
                <span className="muted">
                  {Object.keys(project.automation_types ?? {})
                    .filter((key) => project.automation_types?.[key])
                    .join(', ')}
                </span>
              </button>
            </li>
          ))}
        </ul>
      </section>
      <section>
        {!creating ? (
          <button
            className="primary"
            onClick={() => setCreating(true)}
            disabled={unreachable}
            title={unreachable ? 'A new project is made on the service: it needs the connection.' : undefined}
          >
            New project
          </button>
        ) : (
          <form
            className="create-project"
            onSubmit={(event) => {
              event.preventDefault();
              void create();
            }}
          >
            <label>
              Name <input value={name} onChange={(event) => setName(event.target.value)} autoFocus />
            </label>
            {(['web', 'api', 'mobile'] as const).map((type) => (
              <label key={type} className="check">
                <input
                  type="checkbox"
                  checked={types[type]}
                  onChange={(event) => setTypes({ ...types, [type]: event.target.checked })}
                />
                {type}
              </label>
            ))}
            <button className="primary" type="submit" disabled={busy}>
              Create
            </button>
            <button type="button" onClick={() => setCreating(false)}>
              Cancel
            </button>
          </form>
        )}
      </section>
    </main>
  );
}
