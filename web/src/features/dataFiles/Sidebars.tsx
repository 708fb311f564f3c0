// What the Environments, Test Data and Preferences sections list: the environment's fixed
// files (made when first opened), the constants and secrets files, the mobile entries in a
// mobile project and the storage states in a web project; the resource files beside the test
// data; the project's preferences file.
import { useEffect, useState } from 'react';
import { errorText } from '../../backend/errors';
import * as files from '../../backend/files';
import {
  CONSTANTS_FOLDER,
  DEVICE_CLOUD_FILE,
  ENVIRONMENT_FILE,
  MOBILE_APPS_FILE,
  PROJECT_PREFERENCES_FILE,
  SECRETS_FOLDER,
  URL_CONSTANTS_FILE,
} from '../../formats/data';
import { checkNewFileName } from '../../formats/fileNames';
import { firstFreeName, FILE_TYPES } from '../../formats/fileTypes';
import { Modal, notify } from '../../ui';
import { SectionTrees, useWorkspace, workspaceStore, type WorkspaceContext } from '../workspace';
import { DeviceManager } from './DeviceManager';
import { projectFile } from './projectFiles';

/** Opens a project file, making it (empty: an empty document) when it is not there yet. */
async function openMaking(projectPath: string, relative: string, openFile: (path: string) => void) {
  const path = projectFile(projectPath, relative);
  try {
    if (!(await files.exists(path))) {
      await files.createFolder(path.slice(0, path.lastIndexOf('/')));
      await files.writeText(path, '');
      workspaceStore.getState().folderChanged();
    }
    openFile(path);
  } catch (error) {
    notify(`${relative}: ${errorText(error)}`);
  }
}

/** The files of one project folder with a suffix, read again when the project changes. */
function useFolderFiles(projectPath: string, folder: string, suffix: string): string[] {
  const tick = useWorkspace((state) => state.changeTick);
  const [names, setNames] = useState<string[]>([]);
  useEffect(() => {
    let live = true;
    const dir = projectFile(projectPath, folder);
    files
      .exists(dir)
      .then((found) => (found ? files.listFolder(dir) : []))
      .then((entries) =>
        entries
          .filter((entry) => !entry.isDirectory && entry.name.toLowerCase().endsWith(suffix))
          .map((entry) => entry.name)
          .sort(),
      )
      .catch(() => [])
      .then((found) => {
        if (live) setNames(found);
      });
    return () => {
      live = false;
    };
  }, [projectPath, folder, suffix, tick]);
  return names;
}

function NewFileField({
  folder,
  type,
  projectPath,
  openFile,
}: {
  folder: string;
  type: string;
  projectPath: string;
  openFile: (path: string) => void;
}) {
  const [name, setName] = useState<string | null>(null);
  const [problem, setProblem] = useState('');
  const suffix = FILE_TYPES[type].suffix;
  const create = async () => {
    const check = checkNewFileName(name ?? '', suffix);
    if (!check.ok) return setProblem(check.message);
    try {
      const dir = projectFile(projectPath, folder);
      await files.createFolder(dir);
      const path = await firstFreeName(dir, check.fileName, files.exists);
      await files.writeText(path, '');
      setName(null);
      workspaceStore.getState().folderChanged();
      openFile(path);
    } catch (error) {
      setProblem(errorText(error));
    }
  };
  if (name === null) {
    return (
      <button className="link-button" onClick={() => setName('')}>
        + New {FILE_TYPES[type].label.toLowerCase()} file
      </button>
    );
  }
  return (
    <form
      className="new-named"
      onSubmit={(event) => {
        event.preventDefault();
        void create();
      }}
    >
      <input
        autoFocus
        aria-label={`New ${FILE_TYPES[type].label} file name`}
        value={name}
        onChange={(event) => {
          setName(event.target.value);
          setProblem('');
        }}
        onKeyDown={(event) => {
          if (event.key === 'Escape') setName(null);
        }}
      />
      <button type="submit">Create</button>
      {problem && (
        <p className="error" role="alert">
          {problem}
        </p>
      )}
    </form>
  );
}

function Entry({ label, onOpen, hint }: { label: string; onOpen: () => void; hint?: string }) {
  const active = useWorkspace((state) => state.preferences?.lastActiveFile ?? '');
  return (
    <li>
      <button className={`entry${hint && active.endsWith(hint) ? ' active' : ''}`} data-entry={label} onClick={onOpen}>
        {label}
      </button>
    </li>
  );
}

function FolderEntries({
  title,
  folder,
  type,
  projectPath,
  openFile,
}: {
  title: string;
  folder: string;
  type: string;
  projectPath: string;
  openFile: (path: string) => void;
}) {
  const names = useFolderFiles(projectPath, folder, FILE_TYPES[type].suffix);
  return (
    <>
      <h3>{title}</h3>
      <ul className="entries">
        {names.map((name) => (
          <Entry
            key={name}
            label={name.slice(0, -FILE_TYPES[type].suffix.length)}
            hint={`${folder}/${name}`}
            onOpen={() => openFile(projectFile(projectPath, `${folder}/${name}`))}
          />
        ))}
      </ul>
      <NewFileField folder={folder} type={type} projectPath={projectPath} openFile={openFile} />
    </>
  );
}

const isMobile = (types?: Record<string, boolean>) => !types || types.mobile === true;
const isWeb = (types?: Record<string, boolean>) => !types || types.web === true;

export function EnvironmentsSidebar({ project, openFile }: WorkspaceContext) {
  const [dialog, setDialog] = useState<'states' | 'devices' | null>(null);
  const open = (relative: string) => void openMaking(project.path, relative, openFile);
  return (
    <div className="data-sidebar">
      <ul className="entries">
        <Entry label="Environments" hint={ENVIRONMENT_FILE} onOpen={() => open(ENVIRONMENT_FILE)} />
        <Entry label="URLs" hint={URL_CONSTANTS_FILE} onOpen={() => open(URL_CONSTANTS_FILE)} />
        {isMobile(project.automation_types) && (
          <>
            <Entry label="Mobile Apps" hint={MOBILE_APPS_FILE} onOpen={() => open(MOBILE_APPS_FILE)} />
            <Entry label="Device Cloud" hint={DEVICE_CLOUD_FILE} onOpen={() => open(DEVICE_CLOUD_FILE)} />
            <li>
              <button className="entry" data-entry="Device Manager" onClick={() => setDialog('devices')}>
                Device Manager…
              </button>
            </li>
          </>
        )}
        {isWeb(project.automation_types) && (
          <li>
            <button className="entry" data-entry="Storage states" onClick={() => setDialog('states')}>
              Storage states…
            </button>
          </li>
        )}
      </ul>
      <FolderEntries
        title="Constants"
        folder={CONSTANTS_FOLDER}
        type="CONSTANTS"
        projectPath={project.path}
        openFile={openFile}
      />
      <FolderEntries
        title="Secrets"
        folder={SECRETS_FOLDER}
        type="SECRETS"
        projectPath={project.path}
        openFile={openFile}
      />
      {dialog === 'states' && (
        <FolderFilesDialog
          title="Storage states"
          folder={FILE_TYPES.COOKIES.folder ?? 'storage-states'}
          explanation="Signed-in browser states (cookies and local storage) that tests can start from."
          projectPath={project.path}
          openFile={openFile}
          onClose={() => setDialog(null)}
        />
      )}
      {dialog === 'devices' && <DeviceManager projectPath={project.path} onClose={() => setDialog(null)} />}
    </div>
  );
}

/** The JSON files of one project folder: opened, added from disk, removed. */
function FolderFilesDialog({
  title,
  folder,
  explanation,
  projectPath,
  openFile,
  onClose,
}: {
  title: string;
  folder: string;
  explanation: string;
  projectPath: string;
  openFile: (path: string) => void;
  onClose: () => void;
}) {
  const names = useFolderFiles(projectPath, folder, '.json');
  const [problem, setProblem] = useState('');
  const dir = projectFile(projectPath, folder);
  const add = async () => {
    setProblem('');
    try {
      const chosen = await files.chooseFile(`Add to ${title}`, '', [{ name: 'JSON', extensions: ['json'] }]);
      if (!chosen) return;
      await files.createFolder(dir);
      const target = await firstFreeName(dir, chosen.split(/[\\/]/).pop() ?? 'file.json', files.exists);
      await files.copyFile(chosen, target);
      workspaceStore.getState().folderChanged();
    } catch (error) {
      setProblem(errorText(error));
    }
  };
  const remove = async (name: string) => {
    setProblem('');
    try {
      await files.removeFile(`${dir}/${name}`);
      workspaceStore.getState().folderChanged();
    } catch (error) {
      setProblem(errorText(error));
    }
  };
  return (
    <Modal title={title} onClose={onClose} className="folder-files-dialog">
      <p className="muted">{explanation}</p>
      <ul className="entries" aria-label={title}>
        {names.map((name) => (
          <li key={name} className="file-row">
            <button
              className="entry"
              onClick={() => {
                openFile(`${dir}/${name}`);
                onClose();
              }}
            >
              {name}
            </button>
            <button className="danger" title={`Remove ${name} from the project`} onClick={() => void remove(name)}>
              Remove
            </button>
          </li>
        ))}
        {names.length === 0 && <li className="muted">None in “{folder}” yet.</li>}
      </ul>
      {problem && (
        <p className="error" role="alert">
          {problem}
        </p>
      )}
      <footer>
        <button onClick={() => void add()}>Add a file…</button>
        <button className="primary" onClick={onClose}>
          Close
        </button>
      </footer>
    </Modal>
  );
}

export function TestDataSidebar({ project, openFile }: WorkspaceContext) {
  const [resources, setResources] = useState(false);
  const section = workspaceStore.getState().activeSection();
  return (
    <div className="data-sidebar">
      <SectionTrees projectPath={project.path} section={section} />
      <button className="link-button" onClick={() => setResources(true)}>
        Resource files…
      </button>
      {resources && (
        <FolderFilesDialog
          title="Resource files"
          folder={FILE_TYPES.RESOURCES.folder ?? 'resources'}
          explanation="Files that test steps read (JSON documents, request bodies)."
          projectPath={project.path}
          openFile={openFile}
          onClose={() => setResources(false)}
        />
      )}
    </div>
  );
}

export function PreferencesSidebar({ project, openFile }: WorkspaceContext) {
  return (
    <div className="data-sidebar">
      <p className="muted">How the recorder and the runner treat this project, for everyone who opens it.</p>
      <ul className="entries">
        <Entry
          label="Project preferences"
          hint={PROJECT_PREFERENCES_FILE}
          onOpen={() => void openMaking(project.path, PROJECT_PREFERENCES_FILE, openFile)}
        />
      </ul>
    </div>
  );
}
