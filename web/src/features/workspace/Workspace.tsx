import { useCallback, useEffect, useRef, useState } from 'react';
import { Group, Panel, Separator, useDefaultLayout, type LayoutStorage } from 'react-resizable-panels';
import {
  ControlledTreeEnvironment,
  Tree,
  createDefaultRenderers,
  type TreeItem,
  type TreeViewState,
} from 'react-complex-tree';
import 'react-complex-tree/lib/style-modern.css';
import { errorText } from '../../backend/errors';
import { onFileDrop } from '../../backend/events';
import * as files from '../../backend/files';
import { getRepoStatus } from '../../backend/git';
import { getFileTree } from '../../backend/project';
import { GitView } from '../git';
import {
  fileTypesArgument,
  firstFreeName,
  FILE_TYPES,
  resolveFileType,
  sectionTypes,
  visibleSections,
  type NavSection,
} from '../../formats/fileTypes';
import type { ProjectPreferences } from '../../formats/preferences';
import { addTreeItems, treeRootId, type FileTreeItem } from '../../formats/treeItems';
import type { FileNode } from '../../records';
import { loadProjectPreferences, saveProjectPreferences } from '../../services/preferenceFiles';
import { ProjectGraph } from '../graph';
import type { LocalProject } from '../projects';
import { RunBar, RunFileEditor, isRunFile } from '../runner';
import { FileEditor, closeEditor, useIsDirty } from '../editors';

function joinPath(...parts: string[]): string {
  return parts
    .filter((part) => part !== '')
    .map((part, index) => (index === 0 ? part.replace(/\/+$/, '') : part.replace(/^\/+|\/+$/g, '')))
    .join('/');
}

// File rows carry their type, computed here from the name and folder (longest suffix first,
// the folder breaking ties), as a tooltip and a short colour mark; the title stays the name.
const defaultRenderers = createDefaultRenderers(10);

function relativeTo(root: string, file: string): string {
  const base = root.replace(/[\\/]+$/, '');
  return file.startsWith(base + '/') || file.startsWith(base + '\\') ? file.slice(base.length + 1) : file;
}

// The panel sizes are the page's own state, kept in its storage between starts; a storage
// the page may not use just means the default layout.
const layoutStorage: LayoutStorage = {
  getItem(key) {
    try {
      return window.localStorage.getItem(key);
    } catch {
      return null;
    }
  },
  setItem(key, value) {
    try {
      window.localStorage.setItem(key, value);
    } catch {
      // not kept: the next start uses the default layout
    }
  },
};

interface SectionTree {
  id: string; // the tree's id: the section folder, or "private:" + the folder in the app data folder
  heading: string;
  nodes: FileNode[];
  error?: string;
}

interface TreeSource {
  id: string;
  heading: string;
  dir: string;
  optional: boolean; // a missing folder is simply empty
}

export function Workspace({
  project,
  onError,
  onInvalid,
  registerOpenFile,
  refreshSignal,
}: {
  project: LocalProject;
  onError: (text: string) => void;
  onInvalid: () => void;
  registerOpenFile: (open: (path: string) => void) => void;
  refreshSignal: number;
}) {
  const [preferences, setPreferences] = useState<ProjectPreferences | null>(null);
  const [trees, setTrees] = useState<SectionTree[]>([]);
  const [contents, setContents] = useState<Record<string, string>>({});
  const [gitStatus, setGitStatus] = useState('');
  const [watchTick, setWatchTick] = useState(0);
  const [focusedItems, setFocusedItems] = useState<Record<string, string>>({});
  const [showGraph, setShowGraph] = useState(false);
  const panelLayout = useDefaultLayout({
    id: 'workspace-panels',
    storage: layoutStorage,
    onlySaveAfterUserInteractions: true,
  });
  const sections = visibleSections(project.mode);
  const preferencesRef = useRef<ProjectPreferences | null>(null);
  // The owner passes fresh closures on every render; only the latest one matters.
  const onInvalidRef = useRef(onInvalid);
  onInvalidRef.current = onInvalid;

  const update = useCallback(
    (change: (current: ProjectPreferences) => ProjectPreferences) => {
      const current = preferencesRef.current;
      if (!current) return;
      const next = change(current);
      preferencesRef.current = next;
      setPreferences(next);
      saveProjectPreferences(project.path, next).catch((error) =>
        onError(`Preferences not saved: ${errorText(error)}`),
      );
    },
    [project.path, onError],
  );

  useEffect(() => {
    let cancelled = false;
    (async () => {
      if (!(await files.exists(project.path))) return onInvalidRef.current();
      const loaded = await loadProjectPreferences(project.path);
      if (cancelled) return;
      preferencesRef.current = loaded;
      setPreferences(loaded);
    })().catch((error) => onError(errorText(error)));
    return () => {
      cancelled = true;
    };
  }, [project.path, onError]);

  const activeSection: NavSection =
    sections.find((section) => section.id === preferences?.activeNavTab) ?? sections.find((s) => s.id === 'test_case')!;

  useEffect(() => {
    if (!preferences) return;
    let cancelled = false;
    const types = fileTypesArgument(['DIR', ...sectionTypes(activeSection, project.automation_types)]);
    const sources = async (): Promise<TreeSource[]> => {
      const list = activeSection.folders.map((folder) => ({
        id: folder,
        heading: folder,
        dir: joinPath(project.path, folder),
        optional: false,
      }));
      const own = activeSection.privateFolder;
      if (own) {
        const dir = await files.joinPath(await files.appDataFolder(), own.folder);
        list.push({ id: `private:${own.folder}`, heading: own.label, dir, optional: true });
      }
      return list;
    };
    const read = async (source: TreeSource): Promise<SectionTree> => {
      const { id, heading } = source;
      try {
        if (source.optional && !(await files.exists(source.dir))) return { id, heading, nodes: [] };
        const nodes = await getFileTree({
          dirPath: source.dir,
          fileTypes: types,
          expandPreferences: preferences.expandPreferences,
        });
        return { id, heading, nodes };
      } catch (error) {
        return { id, heading, nodes: [], error: errorText(error) };
      }
    };
    sources()
      .then((list) => Promise.all(list.map(read)))
      .then(
        (result) => {
          if (!cancelled) setTrees(result);
        },
        (error) => onError(errorText(error)),
      );
    return () => {
      cancelled = true;
    };
    // The tree is read again when the section, the expand list or the folder changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [project.path, activeSection.id, preferences?.expandPreferences, watchTick, refreshSignal]);

  // Changes in the working copy refresh the trees and the git status.
  useEffect(() => {
    let stop: (() => void) | null = null;
    let stopped = false;
    const readStatus = () =>
      getRepoStatus(project.path).then(
        (changed) => setGitStatus(changed.length > 0 ? `${changed.length} changed file(s)` : 'Working copy up to date'),
        (error) => setGitStatus(errorText(error)),
      );
    files
      .watchFolder(project.path, () => {
        setWatchTick((tick) => tick + 1);
        void readStatus();
      })
      .then((unwatch) => {
        if (stopped) void unwatch();
        else stop = () => void unwatch();
      })
      .catch((error) => onError(`Changes in the project are not followed: ${errorText(error)}`));
    return () => {
      stopped = true;
      stop?.();
    };
  }, [project.path, onError]);

  // Files dropped on the window are copied into the open section's first folder when they
  // belong there; anything else is refused with a notice rather than copied to a wrong place.
  const sectionRef = useRef<NavSection | null>(null);
  useEffect(() => {
    const stop = onFileDrop((paths) => {
      const section = sectionRef.current;
      if (!section || section.folders.length === 0) return;
      for (const dropped of paths) {
        const name = dropped.split(/[\\/]/).pop() ?? dropped;
        if (!section.types.includes(resolveFileType(name))) {
          onError(`${name} is not a file of ${section.label}.`);
          continue;
        }
        const folder = joinPath(project.path, section.folders[0]);
        firstFreeName(folder, name, files.exists)
          .then(async (target) => {
            await files.createFolder(folder);
            await files.copyFile(dropped, target);
            setWatchTick((tick) => tick + 1);
          })
          .catch((error) => onError(`${name}: ${errorText(error)}`));
      }
    });
    return () => void stop.then((unlisten) => unlisten());
  }, [project.path, onError]);

  const openFile = useCallback(
    async (path: string) => {
      try {
        const text = await files.readText(path);
        setContents((current) => ({ ...current, [path]: text }));
        update((current) => ({
          ...current,
          openFiles: current.openFiles.includes(path) ? current.openFiles : [...current.openFiles, path],
          lastActiveFile: path,
        }));
      } catch (error) {
        onError(`${path}: ${errorText(error)}`);
      }
    },
    [update, onError],
  );

  useEffect(() => registerOpenFile((path) => void openFile(path)), [registerOpenFile, openFile]);

  // Reopen the tabs of the last session once the preferences are known.
  useEffect(() => {
    if (!preferences) return;
    for (const path of preferences.openFiles) {
      if (!(path in contents)) {
        files.readText(path).then(
          (text) => setContents((current) => ({ ...current, [path]: text })),
          () => update((current) => ({ ...current, openFiles: current.openFiles.filter((open) => open !== path) })),
        );
      }
    }
    // Only on load.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [preferences === null]);

  function closeTab(path: string) {
    closeEditor(path);
    update((current) => {
      const openFiles = current.openFiles.filter((open) => open !== path);
      const lastActiveFile =
        current.lastActiveFile === path ? (openFiles[openFiles.length - 1] ?? '') : current.lastActiveFile;
      return { ...current, openFiles, lastActiveFile };
    });
  }

  function toggle(path: string) {
    update((current) => ({
      ...current,
      expandPreferences: current.expandPreferences.includes(path)
        ? current.expandPreferences.filter((entry) => entry !== path)
        : [...current.expandPreferences, path],
    }));
  }

  sectionRef.current = activeSection;
  if (!preferences) return <main className="screen workspace" data-screen="workspace-loading" />;
  const active = preferences.lastActiveFile;
  const treeItems: Record<string, FileTreeItem> = {};
  const viewState: TreeViewState = {};
  for (const tree of trees) {
    addTreeItems(treeItems, tree.id, tree.nodes);
    viewState[tree.id] = {
      expandedItems: preferences.expandPreferences,
      selectedItems: active ? [active] : [],
      focusedItem: focusedItems[tree.id],
    };
  }
  const setExpanded = (path: string, open: boolean) => {
    if (preferences.expandPreferences.includes(path) !== open) toggle(path);
  };

  return (
    <main className="screen workspace" data-screen="workspace">
      <nav className="activity" aria-label="Sections">
        {sections.map((section) => (
          <button
            key={section.id}
            className={section.id === activeSection.id ? 'active' : ''}
            data-section={section.id}
            title={section.label}
            onClick={() => update((current) => ({ ...current, activeNavTab: section.id }))}
          >
            {section.label}
          </button>
        ))}
        <button
          className={showGraph ? 'active' : ''}
          data-section="graph"
          title="Node graph"
          onClick={() => setShowGraph((shown) => !shown)}
        >
          Graph
        </button>
      </nav>
      <Group
        orientation="horizontal"
        className="workspace-panels"
        id="workspace-panels"
        defaultLayout={panelLayout.defaultLayout}
        onLayoutChanged={panelLayout.onLayoutChanged}
      >
        <Panel id="sidebar" defaultSize={260} minSize={140} maxSize="70%" collapsible collapsedSize={0}>
          <aside className="sidebar" aria-label={activeSection.label}>
            <h2>{activeSection.label}</h2>
            {activeSection.id === 'git' && <p className="muted">{gitStatus || 'Version control view'}</p>}
            <ControlledTreeEnvironment<FileNode>
              items={treeItems as Record<string, TreeItem<FileNode>>}
              viewState={viewState}
              getItemTitle={(item) => item.data.name}
              renderItemTitle={(props) => {
                const type = props.item.isFolder
                  ? 'DIR'
                  : resolveFileType(relativeTo(project.path, String(props.item.index)));
                return (
                  <span className="tree-title" data-type={type} title={FILE_TYPES[type]?.label ?? ''}>
                    {defaultRenderers.renderItemTitle(props)}
                  </span>
                );
              }}
              canSearch
              canSearchByStartingTyping
              canDragAndDrop={false}
              canRename={false}
              onFocusItem={(item, treeId) =>
                setFocusedItems((current) => ({ ...current, [treeId]: String(item.index) }))
              }
              onExpandItem={(item) => setExpanded(String(item.index), true)}
              onCollapseItem={(item) => setExpanded(String(item.index), false)}
              onPrimaryAction={(item) => {
                if (!item.isFolder) void openFile(String(item.index));
              }}
            >
              {trees.map((tree) => (
                <div key={tree.id} className="tree-root" data-folder={tree.id}>
                  {trees.length > 1 && <h3>{tree.heading}</h3>}
                  {tree.error && <p className="error">{tree.error}</p>}
                  {!tree.error && tree.nodes.length === 0 && <p className="muted">Empty</p>}
                  <Tree
                    treeId={tree.id}
                    rootItem={treeRootId(tree.id)}
                    treeLabel={`${activeSection.label}: ${tree.heading}`}
                  />
                </div>
              ))}
            </ControlledTreeEnvironment>
          </aside>
        </Panel>
        <Separator className="panel-separator" aria-label="Resize the file panel" />
        <Panel id="editor" minSize={200}>
          {showGraph ? (
            <ProjectGraph projectPath={project.path} />
          ) : activeSection.id === 'git' ? (
            <GitView projectPath={project.path} projectId={project.project_uniq_id} changeTick={watchTick} />
          ) : (
            <section className="editor-area">
              <div className="tabs" role="tablist">
                {preferences.openFiles.map((path) => (
                  <div
                    key={path}
                    role="tab"
                    aria-selected={path === active}
                    className={`tab ${path === active ? 'active' : ''}`}
                  >
                    <button
                      className="tab-title"
                      title={path}
                      onClick={() => update((current) => ({ ...current, lastActiveFile: path }))}
                    >
                      {path.split(/[\\/]/).pop()}
                      <DirtyMark path={path} />
                    </button>
                    <button className="link" aria-label="Close tab" onClick={() => closeTab(path)}>
                      ×
                    </button>
                  </div>
                ))}
              </div>
              {active ? (
                <>
                  <RunBar
                    key={active}
                    projectFolder={project.path}
                    file={active}
                    environment={preferences.environment}
                  />
                  {isRunFile(active) ? (
                    <RunFileEditor key={active} file={active} />
                  ) : active in contents ? (
                    <FileEditor
                      key={active}
                      projectPath={project.path}
                      path={active}
                      text={contents[active]}
                      onMoved={(from, to) => {
                        closeTab(from);
                        if (to) void openFile(to);
                        setWatchTick((tick) => tick + 1);
                      }}
                    />
                  ) : (
                    <div className="empty-editor muted">Reading {active}…</div>
                  )}
                </>
              ) : (
                <div className="empty-editor muted">Open a file from the tree, or press Ctrl+N for a new one.</div>
              )}
            </section>
          )}
        </Panel>
      </Group>
    </main>
  );
}

/** A dot on the tab of a file with changes that are not saved. */
function DirtyMark({ path }: { path: string }) {
  return useIsDirty(path) ? (
    <span className="dirty-mark" aria-label="not saved" title="Not saved">
      {' ●'}
    </span>
  ) : null;
}
