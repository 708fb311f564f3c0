// Test cases as CSV, for a spreadsheet or another test tool: one row per step (manual steps with
// their expected results first, then the automated steps as written), the test case's details
// on every row. Cells a spreadsheet would run as a formula are written as text.
import { readTestCase, testCaseTypeOf, writeStepLine, type ReadContext } from '../../formats/steps';

export const CSV_COLUMNS = [
  'Test Case',
  'Summary',
  'Feature',
  'Tags',
  'Priority',
  'Test Case ID',
  'Ticket URL',
  'Kind',
  'Step',
  'Expected Result',
] as const;

/**
 * One cell: quoted when it holds a comma, quote or line break; a cell that a spreadsheet would
 * take for a formula (first character "=", "+", "-", "@", tab or carriage return) gets a "'"
 * in front, so that opening an export never runs anything.
 */
export function csvCell(value: string): string {
  const safe = /^[=+\-@\t\r]/.test(value) ? `'${value}` : value;
  return /[",\r\n]/.test(safe) ? `"${safe.replace(/"/g, '""')}"` : safe;
}

export function csvText(rows: readonly (readonly string[])[]): string {
  return rows.map((row) => row.map(csvCell).join(',')).join('\r\n') + '\r\n';
}

/** The rows of one test case; `path` is how the export names it (relative to the project). */
export function testCaseRows(path: string, text: string, context?: Omit<ReadContext, 'testCaseType'>): string[][] {
  const testCaseType = testCaseTypeOf(path);
  const file = readTestCase(text, { ...context, testCaseType });
  const { metadata } = file;
  const details = [
    path,
    metadata.summary,
    metadata.feature,
    metadata.tags.join(', '),
    metadata.priority === null ? '' : String(metadata.priority),
    metadata.testCaseId,
    metadata.ticketUrl,
  ];
  const rows: string[][] = [
    ...file.manualSteps.map((step) => [
      ...details,
      'manual',
      step.precondition ? `${step.precondition}: ${step.action}` : step.action,
      step.expected ?? '',
    ]),
    ...file.steps.map((step) => [
      ...details,
      step.kind === 'comment' ? 'comment' : 'automated',
      writeStepLine(step, context?.catalog).trim(),
      '',
    ]),
  ];
  return rows.length > 0 ? rows : [[...details, '', '', '']];
}

/** The CSV of several test cases, with the column names first. */
export function testCasesCsv(
  testCases: readonly { path: string; text: string }[],
  context?: Omit<ReadContext, 'testCaseType'>,
): string {
  return csvText([[...CSV_COLUMNS], ...testCases.flatMap(({ path, text }) => testCaseRows(path, text, context))]);
}
