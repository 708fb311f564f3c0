// The open project: section trees, editor tabs, the git status line.
export { Workspace } from './Workspace';
export { NewFileDialog } from './NewFileDialog';
