import { describe, expect, it } from 'vitest';
import { csvSample, csvToTestCases, defaultCsvConfig, readCsvConfig, writeCsvConfig } from './csvImport';

describe('CSV import', () => {
  it('imports its own sample back as two test cases', () => {
    const config = defaultCsvConfig();
    const cases = csvToTestCases(csvSample(config), config);
    expect(cases.map((entry) => entry.id)).toEqual(['TC-1', 'TC-2']);
    expect(cases[0].file.metadata).toMatchObject({
      summary: 'Sign in with a valid account',
      tags: ['smoke', 'login'],
      priority: 1,
      importSource: 'csv',
    });
    expect(cases[0].file.manualSteps.map((step) => step.action)).toEqual([
      'Open the sign-in page',
      'Enter the e-mail and password',
      'Press Sign in',
    ]);
  });

  it('refuses a file without the summary and steps columns; keeps its configuration round trip', () => {
    expect(() => csvToTestCases('A,B\n1,2\n', defaultCsvConfig())).toThrow('neither a "Summary" nor a "Steps" column');
    const config = { ...defaultCsvConfig(), targetFolder: 'from-csv' };
    expect(readCsvConfig(writeCsvConfig(config))).toEqual(config);
    expect(() => readCsvConfig('"text"')).toThrow('not a JSON object');
  });
});
