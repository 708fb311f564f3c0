// Choosing, opening and creating projects.
export { ProjectPicker, isLocalProject, type LocalProject } from './ProjectPicker';
export { folderMark, folderProblem } from './folders';
