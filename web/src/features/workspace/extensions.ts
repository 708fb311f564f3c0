// What other features add to the workspace without editing it: editors for file types, views
// in the activity bar, items above the open editor and docks at the window's foot. Register
// once at start (see src/extensions.ts); the workspace shows what is registered.
import type { ComponentType, ReactNode } from 'react';
import { createStore, useStore } from 'zustand';
import type { LocalProject } from '../projects';

export interface WorkspaceContext {
  project: LocalProject;
  /** Opens a file in a tab (and shows it). */
  openFile(path: string): void;
}

export interface EditorProps extends WorkspaceContext {
  path: string;
  /** The file's text as last read. */
  text: string;
  /** The file type worked out from its path in the project (formats/fileTypes). */
  fileType: string;
  /**
   * The items features add above the file (editor-bar items), for an editor registered to show
   * them in its own toolbar; other editors get them in rows above.
   */
  barItems?: ReactNode;
}

export interface WorkspaceView {
  /** An id of its own, or a section's id (e.g. "git") to take over that section. */
  id: string;
  label: string;
  /** Place in the activity bar, after the sections; lower first. */
  order?: number;
  /** Shown in the side panel in place of the file trees. */
  Sidebar?: ComponentType<WorkspaceContext>;
  /** Shown in place of the editor tabs while the view is active. */
  Main?: ComponentType<WorkspaceContext>;
}

export interface WorkspaceDock {
  id: string;
  order?: number;
  Dock: ComponentType<WorkspaceContext>;
}

export interface EditorBarItem {
  id: string;
  order?: number;
  Item: ComponentType<EditorProps>;
}

/**
 * What a feature adds to every tab: a mark after its title, a step when it closes, and what
 * the workspace needs to keep an open file in step with the disk.
 */
export interface TabExtension {
  id: string;
  Mark?: ComponentType<{ path: string }>;
  onClose?: (path: string) => void;
  /** Whether the file has changes that are not saved. */
  isDirty?: (path: string) => boolean;
  /** The text the feature last read or saved for the file; undefined when it does not hold it. */
  savedText?: (path: string) => string | undefined;
  /** The file changed on disk and is taken as it is now: drop what was held of the old text. */
  onReload?: (path: string) => void;
}

interface Extensions {
  editors: Record<string, ComponentType<EditorProps>>;
  /** File types whose editor shows the editor-bar items itself. */
  barHosts: Record<string, boolean>;
  tabs: TabExtension[];
  views: WorkspaceView[];
  docks: WorkspaceDock[];
  editorBar: EditorBarItem[];
}

const byOrder = <T extends { order?: number }>(list: T[]) =>
  [...list].sort((a, b) => (a.order ?? 100) - (b.order ?? 100));
const replacing = <T extends { id: string }>(list: T[], entry: T) => [
  ...list.filter((existing) => existing.id !== entry.id),
  entry,
];

export const extensionStore = createStore<Extensions>()(() => ({
  editors: {},
  barHosts: {},
  tabs: [],
  views: [],
  docks: [],
  editorBar: [],
}));

/**
 * The editor for files of these types (names of formats/fileTypes' table; "*" for every type
 * without an editor of its own); the last registered wins. With `showsBarItems` the editor gets
 * the editor-bar items as `barItems` and places them in its own toolbar.
 */
export function registerEditor(
  fileTypes: string[],
  Editor: ComponentType<EditorProps>,
  { showsBarItems = false }: { showsBarItems?: boolean } = {},
): void {
  extensionStore.setState((state) => ({
    editors: { ...state.editors, ...Object.fromEntries(fileTypes.map((type) => [type, Editor])) },
    barHosts: { ...state.barHosts, ...Object.fromEntries(fileTypes.map((type) => [type, showsBarItems])) },
  }));
}

export function registerTabExtension(tab: TabExtension): void {
  extensionStore.setState((state) => ({ tabs: replacing(state.tabs, tab) }));
}

export function registerView(view: WorkspaceView): void {
  extensionStore.setState((state) => ({ views: byOrder(replacing(state.views, view)) }));
}

export function registerDock(dock: WorkspaceDock): void {
  extensionStore.setState((state) => ({ docks: byOrder(replacing(state.docks, dock)) }));
}

export function registerEditorBarItem(item: EditorBarItem): void {
  extensionStore.setState((state) => ({ editorBar: byOrder(replacing(state.editorBar, item)) }));
}

export function useExtensions<T>(select: (state: Extensions) => T): T {
  return useStore(extensionStore, select);
}

/** Whether any feature holds unsaved changes of the file. */
export function hasUnsavedChanges(path: string): boolean {
  return extensionStore.getState().tabs.some((tab) => tab.isDirty?.(path) ?? false);
}

/** The text a feature last read or saved for the file, if one holds it. */
export function savedTextOf(path: string): string | undefined {
  for (const tab of extensionStore.getState().tabs) {
    const text = tab.savedText?.(path);
    if (text !== undefined) return text;
  }
  return undefined;
}
