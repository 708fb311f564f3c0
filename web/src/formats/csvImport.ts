// Test cases from a CSV file: the import configuration (".csv.import.zelt", in the project's
// "csv-config" folder) names the column of each test case part; the sample shows the form.
import { readCsv, writeCsv } from './data';
import { readConfigObject, testCaseKind, type TestCaseKind, textsOver, writeConfigObject } from './importConfig';
import { emptyMetadata, type TestCaseFile } from './steps';

export const CSV_CONFIG_FOLDER = 'csv-config';

export interface CsvColumns {
  testCaseId: string;
  summary: string;
  steps: string;
  tags: string;
  priority: string;
  feature: string;
}

export interface CsvImportConfig {
  targetFolder: string;
  testCaseType: TestCaseKind;
  columns: CsvColumns;
}

export function defaultCsvConfig(): CsvImportConfig {
  return {
    targetFolder: 'imported',
    testCaseType: 'web',
    columns: {
      testCaseId: 'ID',
      summary: 'Summary',
      steps: 'Steps',
      tags: 'Tags',
      priority: 'Priority',
      feature: 'Feature',
    },
  };
}

export function readCsvConfig(text: string): CsvImportConfig {
  const given = readConfigObject(text);
  const base = defaultCsvConfig();
  return {
    targetFolder: typeof given.targetFolder === 'string' ? given.targetFolder : base.targetFolder,
    testCaseType: testCaseKind(given.testCaseType),
    columns: textsOver(base.columns, given.columns),
  };
}

export const writeCsvConfig = (config: CsvImportConfig): string => writeConfigObject(config);

/** The sample file for this configuration: its columns and two test cases. */
export function csvSample(config: CsvImportConfig): string {
  const { columns } = config;
  const order = [columns.testCaseId, columns.summary, columns.steps, columns.tags, columns.priority, columns.feature];
  const named = order.filter((name) => name !== '');
  const row = (values: string[]) => order.flatMap((name, i) => (name === '' ? [] : [values[i]]));
  return writeCsv({
    columns: named,
    rows: [
      row([
        'TC-1',
        'Sign in with a valid account',
        'Open the sign-in page\nEnter the e-mail and password\nPress Sign in',
        'smoke, login',
        '1',
        'Sign-in',
      ]),
      row(['TC-2', 'Add a book to the cart', 'Open the shop\nAdd the first book\nOpen the cart', 'cart', '2', 'Cart']),
    ],
  });
}

/** The rows of a CSV file as test cases; a file without the summary or steps column is refused. */
export function csvToTestCases(text: string, config: CsvImportConfig): { id: string; file: TestCaseFile }[] {
  const table = readCsv(text);
  const at = (name: string) => (name === '' ? -1 : table.columns.findIndex((column) => column.trim() === name));
  const { columns } = config;
  if (at(columns.summary) < 0 && at(columns.steps) < 0) {
    throw new Error(`The CSV file has neither a "${columns.summary}" nor a "${columns.steps}" column.`);
  }
  return table.rows
    .filter((row) => row.some((cell) => cell.trim() !== ''))
    .map((row, index) => {
      const cell = (name: string) => (at(name) < 0 ? '' : (row[at(name)] ?? '').trim());
      const metadata = emptyMetadata();
      const id = cell(columns.testCaseId) || `row-${index + 1}`;
      metadata.testCaseId = cell(columns.testCaseId);
      metadata.summary = cell(columns.summary) || id;
      metadata.tags = cell(columns.tags)
        .split(',')
        .map((tag) => tag.trim().replace(/\s+/g, '_'))
        .filter((tag) => tag !== '');
      metadata.feature = cell(columns.feature);
      metadata.importSource = 'csv';
      const priority = Number.parseInt(cell(columns.priority), 10);
      metadata.priority = Number.isNaN(priority) || priority < 0 ? null : priority;
      const manualSteps = cell(columns.steps)
        .split(/\r?\n/)
        .map((line) => line.trim())
        .filter((line) => line !== '')
        .map((action) => ({ action }));
      return { id, file: { metadata, manualSteps, steps: [] } };
    });
}
