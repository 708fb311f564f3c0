// Importing test cases (issue tracker, CSV) and pages (design tool) into the project.
export { JiraImportEditor } from './JiraImportEditor';
export { CsvImportEditor } from './CsvImportEditor';
export { DesignImport } from './DesignImport';
export { shellImportHost, type ImportHost } from './host';
