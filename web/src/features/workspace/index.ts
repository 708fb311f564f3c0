// The open project: section trees, editor tabs, the git status line, and the extension
// points other features register into.
export { Workspace } from './Workspace';
export { NewFileDialog } from './NewFileDialog';
export { SectionTrees } from './SectionTrees';
export { workspaceStore, useWorkspace, changedFilesText, type WorkspaceState } from './store';
export {
  registerDock,
  registerEditor,
  registerEditorBarItem,
  registerTabExtension,
  registerView,
  type EditorBarItem,
  type EditorProps,
  type TabExtension,
  type WorkspaceContext,
  type WorkspaceDock,
  type WorkspaceView,
} from './extensions';
