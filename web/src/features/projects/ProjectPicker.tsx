import { useEffect, useState } from 'react';
import { errorText } from '../../backend/errors';
import * as files from '../../backend/files';
import {
  createServiceProject,
  listServiceProjects,
  updateServiceProject,
  type ServiceProject,
} from '../../services/productService';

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

export function ProjectPicker({
  localProjects,
  onOpen,
  onError,
  user,
  onLogOut,
}: {
  localProjects: LocalProject[];
  onOpen: (project: LocalProject) => void;
  onError: (text: string) => void;
  user: Record<string, unknown> | null;
  onLogOut: () => void;
}) {
  const [remote, setRemote] = useState<ServiceProject[] | null>(null);
  const [remoteError, setRemoteError] = useState('');
  const [creating, setCreating] = useState(false);
  const [name, setName] = useState('');
  const [types, setTypes] = useState({ web: true, api: false, mobile: false });
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    listServiceProjects().then(setRemote, (error) => {
      setRemote([]);
      setRemoteError(errorText(error));
    });
  }, []);

  const localById = new Map(localProjects.map((project) => [project.project_uniq_id, project]));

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
    onOpen({ name, path: folder, project_uniq_id: freshId(), mode: 'native' });
  }

  async function create() {
    const trimmed = name.trim();
    if (!trimmed) return onError('Give the project a name.');
    const folder = await files.chooseFolder('Choose a folder for the new project');
    if (!folder) return;
    setBusy(true);
    try {
      const project = { name: trimmed, project_uniq_id: freshId(), automation_types: types };
      await createServiceProject(project);
      await files.createFolder(folder);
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
      <section>
        <h2>
          Recent on this computer{' '}
          <button className="link" onClick={() => void openFolder().catch((error) => onError(errorText(error)))}>
            Open folder…
          </button>
        </h2>
        {localProjects.length === 0 && <p className="muted">No project opened yet.</p>}
        <ul className="project-list">
          {localProjects.map((project) => (
            <li key={project.path}>
              <button className="project" onClick={() => onOpen(project)}>
                <strong>{project.name}</strong>
                <span className="muted">{project.path}</span>
              </button>
            </li>
          ))}
        </ul>
      </section>
      <section>
        <h2>Your organisation's projects</h2>
        {remote === null && <p className="muted">Loading…</p>}
        {remoteError && <p className="error">{remoteError}</p>}
        <ul className="project-list">
          {(remote ?? []).map((project) => (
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
          <button className="primary" onClick={() => setCreating(true)}>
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
