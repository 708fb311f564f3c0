// Importing test cases (issue tracker, CSV) and pages (design tool) into the project.
export { JiraImportEditor } from './JiraImportEditor';
export { CsvImportEditor } from './CsvImportEditor';
export { DesignImport } from './DesignImport';
export { JiraAiGeneration, type JiraAiHost } from './JiraAiGeneration';
export { shellImportHost, shellJiraAiHost, type ImportHost } from './host';
