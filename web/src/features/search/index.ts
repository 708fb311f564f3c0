// Search in the project's files: a side panel whose results open the file at the line.
export { SearchPanel } from './SearchPanel';
