// The version-control view of the open project.
export { GitView } from './GitView';
