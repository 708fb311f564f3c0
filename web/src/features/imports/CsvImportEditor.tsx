// The CSV import configuration (".csv.import.zelt"): the column of each test case part, the
// sample file, and the import of a chosen CSV file.
import { useState } from 'react';
import {
  csvSample,
  csvToTestCases,
  readCsvConfig,
  writeCsvConfig,
  type CsvColumns,
  type CsvImportConfig,
} from '../../formats/csvImport';
import { notify } from '../../ui';
import { workspaceStore, type EditorProps } from '../workspace';
import type { ImportHost } from './host';
import { ImportError, ImportStatus } from './Outcome';
import { useAction } from './useAction';
import { writeImportedCases } from './writeCases';
import './imports.css';

const COLUMN_LABELS: Record<keyof CsvColumns, string> = {
  testCaseId: 'Test case id',
  summary: 'Summary',
  steps: 'Steps (one a line)',
  tags: 'Tags (comma-separated)',
  priority: 'Priority',
  feature: 'Feature',
};

export function CsvImportEditor({ path, text, project, host }: EditorProps & { host: ImportHost }) {
  const [config, setConfig] = useState<CsvImportConfig>(() => {
    try {
      return readCsvConfig(text);
    } catch {
      return readCsvConfig('');
    }
  });
  const { busy, error, status, setStatus, run } = useAction();

  const save = () => host.writeText(path, writeCsvConfig(config));

  const downloadSample = () =>
    run(async () => {
      await host.saveCsvFile(csvSample(config), true);
      notify('The sample CSV file is in your Downloads folder.', 'info');
    });

  const importFile = () =>
    run(async () => {
      const chosen = await host.chooseCsvFile();
      if (!chosen) return;
      await save();
      const cases = csvToTestCases(await host.readText(chosen), config);
      const written = await writeImportedCases(host, project.path, config.targetFolder, config.testCaseType, cases);
      workspaceStore.getState().folderChanged();
      setStatus(
        `Imported ${written.length} test case${written.length === 1 ? '' : 's'} into test/${config.targetFolder}.`,
      );
    });

  return (
    <div className="import-editor" data-editor="csv-import">
      <h2>Import test cases from CSV</h2>
      <div className="import-grid">
        {(Object.keys(COLUMN_LABELS) as (keyof CsvColumns)[]).map((key) => (
          <label key={key}>
            {COLUMN_LABELS[key]} column
            <input
              name={`column-${key}`}
              value={config.columns[key]}
              onChange={(e) => setConfig({ ...config, columns: { ...config.columns, [key]: e.target.value } })}
            />
          </label>
        ))}
        <label>
          Into folder (under test)
          <input value={config.targetFolder} onChange={(e) => setConfig({ ...config, targetFolder: e.target.value })} />
        </label>
        <label>
          Test case type
          <select
            value={config.testCaseType}
            onChange={(e) => setConfig({ ...config, testCaseType: e.target.value as CsvImportConfig['testCaseType'] })}
          >
            <option value="web">Web</option>
            <option value="api">API</option>
            <option value="mobile">Mobile</option>
          </select>
        </label>
      </div>
      <div className="import-actions">
        <button onClick={() => void downloadSample()} disabled={busy}>
          Download sample
        </button>
        <button onClick={() => void run(save)} disabled={busy}>
          Save configuration
        </button>
        <button className="primary" onClick={() => void importFile()} disabled={busy}>
          Import a CSV file…
        </button>
        <ImportStatus status={status} />
      </div>
      <ImportError error={error} />
    </div>
  );
}
