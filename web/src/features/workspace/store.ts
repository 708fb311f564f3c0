// The open project: its preferences (tabs, section, expanded folders), the section's trees,
// the open files' texts and the git status line. Project preferences are saved by one
// subscriber.
import { createStore, useStore } from 'zustand';
import { errorText } from '../../backend/errors';
import { emitAppEvent } from '../../backend/events';
import * as files from '../../backend/files';
import { getRepoStatus } from '../../backend/git';
import { getFileTree } from '../../backend/project';
import {
  fileTypesArgument,
  firstFreeName,
  resolveFileType,
  sectionTypes,
  visibleSections,
  type NavSection,
} from '../../formats/fileTypes';
import type { ProjectPreferences } from '../../formats/preferences';
import type { FileNode } from '../../records';
import { loadProjectPreferences, saveProjectPreferences } from '../../services/preferenceFiles';
import { notify } from '../../ui';
import { extensionStore, hasUnsavedChanges, savedTextOf } from './extensions';
import { folderProblem, type LocalProject } from '../projects';

export interface SectionTree {
  /** The tree's id: the section folder, or "private:" + the folder in the app data folder. */
  id: string;
  heading: string;
  /** The folder's absolute path. */
  dir: string;
  nodes: FileNode[];
  error?: string;
}

export interface WorkspaceState {
  project: LocalProject | null;
  preferences: ProjectPreferences | null;
  trees: SectionTree[];
  /** The texts of the open files by path. */
  contents: Record<string, string>;
  /** "N changed file(s)", "Working copy up to date", the failure's text, or '' before the first read. */
  gitStatus: string;
  /** Counts the change notices of the project folder: views that show its state read again on each. */
  changeTick: number;
  /** Open files deleted on disk; their tabs stay, and saving writes them again. */
  deleted: Record<string, true>;
  /** Open files with unsaved changes that changed on disk too: the disk's text, until the user chooses. */
  changedOnDisk: Record<string, string>;

  /** Opens the project; false when its folder is not there as a folder (the picker shows again). */
  open(project: LocalProject): Promise<boolean>;
  close(): void;
  update(change: (current: ProjectPreferences) => ProjectPreferences): void;
  activeSection(): NavSection;
  showSection(id: string): void;
  setExpanded(path: string, open: boolean): void;
  openFile(path: string): Promise<void>;
  showFile(path: string): void;
  closeTab(path: string): void;
  readTrees(): Promise<void>;
  readGitStatus(): Promise<void>;
  /**
   * A change in the project folder (at these paths; none given: anywhere): the trees, the git
   * status and the views read again, and the open files are brought in step with the disk.
   */
  folderChanged(paths?: string[]): void;
  /** Reads the open files under the changed paths again (all of them when none is given). */
  checkOpenFiles(paths?: string[]): Promise<void>;
  /** Takes the disk's text of a file that changed on disk while it had unsaved changes. */
  reloadFromDisk(path: string): void;
  /** Keeps the unsaved changes of a file that changed on disk; saving writes them over it. */
  keepMine(path: string): void;
  /** Copies dropped files into the open section's first folder when they belong there. */
  dropFiles(paths: string[]): Promise<void>;
}

export function joinPath(...parts: string[]): string {
  return parts
    .filter((part) => part !== '')
    .map((part, index) => (index === 0 ? part.replace(/\/+$/, '') : part.replace(/^\/+|\/+$/g, '')))
    .join('/');
}

/** Whether `path` is `folder` itself or lies inside it. */
export function isSameOrInside(path: string, folder: string): boolean {
  const base = folder.replace(/\/+$/, '');
  return path === base || path.startsWith(`${base}/`);
}

function without<T>(record: Record<string, T>, key: string): Record<string, T> {
  if (!(key in record)) return record;
  const rest = { ...record };
  delete rest[key];
  return rest;
}

export function changedFilesText(count: number): string {
  return count > 0 ? `${count} changed file(s)` : 'Working copy up to date';
}

export function createWorkspaceStore() {
  // Reads started for an earlier project or section are dropped when they finish late.
  let generation = 0;

  const store = createStore<WorkspaceState>()((set, get) => {
    const current = () => {
      const { project, preferences } = get();
      return project && preferences ? { project, preferences } : null;
    };

    // The text first, then the editors drop the old one: they open again on the new text.
    const takeDiskText = (path: string, text: string) => {
      set((state) => ({
        contents: { ...state.contents, [path]: text },
        changedOnDisk: without(state.changedOnDisk, path),
      }));
      for (const tab of extensionStore.getState().tabs) tab.onReload?.(path);
    };

    return {
      project: null,
      preferences: null,
      trees: [],
      contents: {},
      gitStatus: '',
      changeTick: 0,
      deleted: {},
      changedOnDisk: {},

      async open(project) {
        const mine = ++generation;
        set({ project, preferences: null, trees: [], contents: {}, gitStatus: '', deleted: {}, changedOnDisk: {} });
        try {
          // Before anything else reads or watches it: a missing folder or a file is not a project.
          const problem = folderProblem(project, await files.folderState(project.path));
          if (problem) {
            notify(problem);
            await emitAppEvent('close_project');
            return false;
          }
          const preferences = await loadProjectPreferences(project.path);
          if (mine !== generation) return false;
          set({ preferences });
        } catch (error) {
          notify(errorText(error));
          return false;
        }
        // Reopen the tabs of the last session; a file gone since is dropped from the list.
        for (const path of get().preferences?.openFiles ?? []) {
          files.readText(path).then(
            (text) => {
              if (mine === generation) set((state) => ({ contents: { ...state.contents, [path]: text } }));
            },
            () => get().update((prefs) => ({ ...prefs, openFiles: prefs.openFiles.filter((open) => open !== path) })),
          );
        }
        void get().readTrees();
        void get().readGitStatus();
        return true;
      },

      close() {
        generation++;
        set({
          project: null,
          preferences: null,
          trees: [],
          contents: {},
          gitStatus: '',
          deleted: {},
          changedOnDisk: {},
        });
      },

      update(change) {
        const preferences = get().preferences;
        if (preferences) set({ preferences: change(preferences) });
      },

      activeSection() {
        const sections = visibleSections(get().project?.mode, get().project?.automation_types);
        return (
          sections.find((section) => section.id === get().preferences?.activeNavTab) ??
          sections.find((section) => section.id === 'test_case')!
        );
      },

      showSection(id) {
        get().update((prefs) => ({ ...prefs, activeNavTab: id }));
        void get().readTrees();
      },

      setExpanded(path, open) {
        const expanded = get().preferences?.expandPreferences ?? [];
        if (expanded.includes(path) === open) return;
        get().update((prefs) => ({
          ...prefs,
          expandPreferences: open
            ? [...prefs.expandPreferences, path]
            : prefs.expandPreferences.filter((entry) => entry !== path),
        }));
        // The trees hold every entry already: opening a folder reads nothing again.
      },

      async openFile(path) {
        try {
          const text = await files.readText(path);
          set((state) => ({ contents: { ...state.contents, [path]: text } }));
          get().update((prefs) => ({
            ...prefs,
            openFiles: prefs.openFiles.includes(path) ? prefs.openFiles : [...prefs.openFiles, path],
            lastActiveFile: path,
          }));
        } catch (error) {
          notify(`${path}: ${errorText(error)}`);
        }
      },

      showFile(path) {
        get().update((prefs) => ({ ...prefs, lastActiveFile: path }));
      },

      closeTab(path) {
        get().update((prefs) => {
          const openFiles = prefs.openFiles.filter((open) => open !== path);
          const lastActiveFile =
            prefs.lastActiveFile === path ? (openFiles[openFiles.length - 1] ?? '') : prefs.lastActiveFile;
          return { ...prefs, openFiles, lastActiveFile };
        });
        set((state) => ({ deleted: without(state.deleted, path), changedOnDisk: without(state.changedOnDisk, path) }));
      },

      async readTrees() {
        const now = current();
        if (!now) return;
        const mine = generation;
        const section = get().activeSection();
        const types = fileTypesArgument(['DIR', ...sectionTypes(section, now.project.automation_types)]);
        const sources = section.folders.map((folder) => ({
          id: folder,
          heading: folder,
          dir: joinPath(now.project.path, folder),
          optional: false,
        }));
        try {
          const own = section.privateFolder;
          if (own) {
            const dir = await files.joinPath(await files.appDataFolder(), own.folder);
            sources.push({ id: `private:${own.folder}`, heading: own.label, dir, optional: true });
          }
          const trees = await Promise.all(
            sources.map(async ({ id, heading, dir, optional }): Promise<SectionTree> => {
              try {
                if (optional && !(await files.exists(dir))) return { id, heading, dir, nodes: [] };
                const nodes = await getFileTree({
                  dirPath: dir,
                  fileTypes: types,
                  expandPreferences: now.preferences.expandPreferences,
                });
                return { id, heading, dir, nodes };
              } catch (error) {
                return { id, heading, dir, nodes: [], error: errorText(error) };
              }
            }),
          );
          // A later read (another section, a newer expand list) wins.
          if (mine === generation && get().activeSection().id === section.id) set({ trees });
        } catch (error) {
          notify(errorText(error));
        }
      },

      async readGitStatus() {
        const project = get().project;
        if (!project) return;
        const mine = generation;
        let gitStatus: string;
        try {
          gitStatus = changedFilesText((await getRepoStatus(project.path)).length);
        } catch (error) {
          gitStatus = errorText(error);
        }
        if (mine === generation) set({ gitStatus });
      },

      folderChanged(paths = []) {
        set((state) => ({ changeTick: state.changeTick + 1 }));
        void get().readTrees();
        void get().readGitStatus();
        void get().checkOpenFiles(paths);
      },

      async checkOpenFiles(paths = []) {
        const project = get().project;
        if (!project) return;
        const mine = generation;
        const touches = (file: string) => paths.length === 0 || paths.some((path) => isSameOrInside(file, path));
        // The project's own folder moved or deleted: nothing in it can be worked on any more.
        if (touches(project.path) && (await files.folderState(project.path).catch(() => 'folder')) !== 'folder') {
          if (mine !== generation) return;
          notify(`The folder of the project "${project.name}" was moved or deleted, so the project was closed.`);
          await emitAppEvent('close_project');
          return;
        }
        const openFiles = (get().preferences?.openFiles ?? []).filter(touches);
        for (const file of openFiles) {
          const present = await files.exists(file).catch(() => true);
          const text = present ? await files.readText(file).catch(() => null) : null;
          if (mine !== generation) return;
          if (!present) set((state) => ({ deleted: { ...state.deleted, [file]: true } }));
          if (text === null) continue;
          set((state) => ({ deleted: without(state.deleted, file) }));
          const known = savedTextOf(file) ?? get().contents[file];
          if (text === known) {
            set((state) => ({ changedOnDisk: without(state.changedOnDisk, file) }));
            continue;
          }
          if (hasUnsavedChanges(file)) {
            set((state) => ({ changedOnDisk: { ...state.changedOnDisk, [file]: text } }));
            continue;
          }
          takeDiskText(file, text);
        }
      },

      reloadFromDisk(path) {
        const text = get().changedOnDisk[path];
        if (text !== undefined) takeDiskText(path, text);
      },

      keepMine(path) {
        set((state) => ({ changedOnDisk: without(state.changedOnDisk, path) }));
      },

      async dropFiles(paths) {
        const now = current();
        const section = get().activeSection();
        if (!now || section.folders.length === 0) return;
        const folder = joinPath(now.project.path, section.folders[0]);
        for (const dropped of paths) {
          const name = dropped.split(/[\\/]/).pop() ?? dropped;
          if (!section.types.includes(resolveFileType(name))) {
            notify(`${name} is not a file of ${section.label}.`);
            continue;
          }
          try {
            const target = await firstFreeName(folder, name, files.exists);
            await files.createFolder(folder);
            await files.copyFile(dropped, target);
          } catch (error) {
            notify(`${name}: ${errorText(error)}`);
          }
        }
        await get().readTrees();
      },
    };
  });

  // The one place the project preferences are written: every change after loading.
  store.subscribe((state, previous) => {
    if (!state.project || !state.preferences || !previous.preferences) return;
    if (state.preferences === previous.preferences || state.project !== previous.project) return;
    saveProjectPreferences(state.project.path, state.preferences).catch((error) =>
      notify(`Preferences not saved: ${errorText(error)}`),
    );
  });
  return store;
}

export type WorkspaceStore = ReturnType<typeof createWorkspaceStore>;

export const workspaceStore = createWorkspaceStore();

export function useWorkspace<T>(select: (state: WorkspaceState) => T): T {
  return useStore(workspaceStore, select);
}
