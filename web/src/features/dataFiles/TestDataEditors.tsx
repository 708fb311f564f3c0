// Test data tables and groups, CSV and Excel data, database connections and queries.
import { useState } from 'react';
import { errorText } from '../../backend/errors';
import * as files from '../../backend/files';
import { openSecret } from '../../backend/secrets';
import {
  DATA_FORMATS,
  DATABASE_TYPES,
  connectionProblem,
  type DataTable,
  type DatabaseConnection,
  type DatabaseQuery,
  type ExcelDataFile,
  type TestDataFile,
  type TestDataGroupFile,
} from '../../formats/data';
import { readWorkbook, writeWorkbook } from '../../formats/data/excel';
import type { EditorProps } from '../workspace';
import { DataEditor } from './DataEditor';
import { PairsTable } from './PairsTable';
import { SecretField } from '../editors';
import { TableGrid } from './TableGrid';
import { testDbConnection, testDbQuery, type ToolResult } from '../tools';

export function TestDataEditor({ path, text }: EditorProps) {
  return (
    <DataEditor<TestDataFile> path={path} text={text} title="Test Data" format={DATA_FORMATS.TEST_DATA}>
      {(file, change) => (
        <>
          <p className="muted">Each row is one run of the test case; each column a value its steps read by name.</p>
          <TableGrid label="Test data" table={file} onChange={(table, key) => change({ ...file, ...table }, key)} />
        </>
      )}
    </DataEditor>
  );
}

export function TestDataGroupEditor({ path, text }: EditorProps) {
  return (
    <DataEditor<TestDataGroupFile>
      path={path}
      text={text}
      title="Test Data Group"
      format={DATA_FORMATS.TEST_DATA_GROUP}
    >
      {(file, change) => (
        <>
          {file.tables.map((table, index) => (
            <section className="data-card" key={index}>
              <header className="card-header">
                <input
                  aria-label="Table name"
                  value={table.name}
                  onChange={(event) =>
                    change(
                      {
                        ...file,
                        tables: file.tables.map((entry, at) =>
                          at === index ? { ...entry, name: event.target.value } : entry,
                        ),
                      },
                      `table:${index}`,
                    )
                  }
                />
                <span className="spacer" />
                <button
                  className="danger"
                  onClick={() => change({ ...file, tables: file.tables.filter((_, at) => at !== index) })}
                >
                  Remove
                </button>
              </header>
              <TableGrid
                label={`Table ${table.name}`}
                table={table}
                onChange={(next, key) =>
                  change(
                    { ...file, tables: file.tables.map((entry, at) => (at === index ? { ...entry, ...next } : entry)) },
                    key && `${key}:${index}`,
                  )
                }
              />
            </section>
          ))}
          <button
            onClick={() =>
              change({
                ...file,
                tables: [...file.tables, { name: `table${file.tables.length + 1}`, columns: ['value'], rows: [] }],
              })
            }
          >
            + Table
          </button>
        </>
      )}
    </DataEditor>
  );
}

export function CsvDataEditor({ path, text }: EditorProps) {
  return (
    <DataEditor<DataTable> path={path} text={text} title="CSV" format={DATA_FORMATS.CSV_DATA}>
      {(table, change) => <TableGrid label="CSV data" table={table} onChange={change} />}
    </DataEditor>
  );
}

export function ExcelDataEditor({ path, text }: EditorProps) {
  const [sheet, setSheet] = useState(0);
  const [notice, setNotice] = useState('');
  return (
    <DataEditor<ExcelDataFile>
      path={path}
      text={text}
      title="Excel"
      format={DATA_FORMATS.EXCEL_DATA}
      tools={(file) => file && <ExcelTools file={file} path={path} onNotice={setNotice} />}
    >
      {(file, change, doc) => {
        const current = Math.min(sheet, Math.max(0, file.sheets.length - 1));
        const active = file.sheets[current];
        return (
          <>
            <ImportButton
              onImport={(imported) => {
                doc.edit(DATA_FORMATS.EXCEL_DATA.draft({ ...file, sheets: imported.sheets }));
                setSheet(0);
                setNotice(`Imported ${imported.sheets.length} sheet(s)`);
              }}
              onNotice={setNotice}
            />
            {notice && (
              <p className="muted" role="status">
                {notice}
              </p>
            )}
            <div className="sheet-tabs" role="tablist" aria-label="Sheets">
              {file.sheets.map((entry, index) => (
                <button
                  key={index}
                  role="tab"
                  aria-selected={index === current}
                  className={index === current ? 'active' : ''}
                  onClick={() => setSheet(index)}
                >
                  {entry.name || `Sheet ${index + 1}`}
                </button>
              ))}
              <button
                title="Add a sheet"
                onClick={() => {
                  change({
                    ...file,
                    sheets: [...file.sheets, { name: `Sheet${file.sheets.length + 1}`, columns: ['A'], rows: [] }],
                  });
                  setSheet(file.sheets.length);
                }}
              >
                +
              </button>
            </div>
            {active && (
              <>
                <div className="form-grid">
                  <label>
                    Sheet name
                    <input
                      aria-label="Sheet name"
                      value={active.name}
                      onChange={(event) =>
                        change(
                          {
                            ...file,
                            sheets: file.sheets.map((entry, at) =>
                              at === current ? { ...entry, name: event.target.value } : entry,
                            ),
                          },
                          `sheet:${current}`,
                        )
                      }
                    />
                  </label>
                </div>
                <TableGrid
                  label={`Sheet ${active.name}`}
                  table={active}
                  onChange={(next, key) =>
                    change(
                      {
                        ...file,
                        sheets: file.sheets.map((entry, at) => (at === current ? { ...entry, ...next } : entry)),
                      },
                      key && `${key}:${current}`,
                    )
                  }
                />
              </>
            )}
          </>
        );
      }}
    </DataEditor>
  );
}

function ImportButton({
  onImport,
  onNotice,
}: {
  onImport: (file: ExcelDataFile) => void;
  onNotice: (text: string) => void;
}) {
  const importWorkbook = async () => {
    try {
      const chosen = await files.chooseFile('An Excel workbook', '', [
        { name: 'Excel workbook', extensions: ['xlsx'] },
      ]);
      if (!chosen) return;
      onImport(await readWorkbook(await files.readBytes(chosen)));
    } catch (error) {
      onNotice(`Not imported: ${errorText(error)}`);
    }
  };
  return <button onClick={() => void importWorkbook()}>Import .xlsx…</button>;
}

function ExcelTools({ file, path, onNotice }: { file: ExcelDataFile; path: string; onNotice: (text: string) => void }) {
  const exportWorkbook = async () => {
    try {
      const target = await files.chooseSaveFile('Save as an Excel workbook', path.replace(/\.xls\.zelt$/i, '.xlsx'), [
        { name: 'Excel workbook', extensions: ['xlsx'] },
      ]);
      if (!target) return;
      await files.writeBytes(target, await writeWorkbook(file));
      onNotice(`Saved ${target}`);
    } catch (error) {
      onNotice(`Not exported: ${errorText(error)}`);
    }
  };
  return <button onClick={() => void exportWorkbook()}>Export .xlsx…</button>;
}

interface SetupOutcome {
  ok: boolean;
  message: string;
}

/** The runner's answer as the screen shows it: its own text, or a short success line. */
function outcomeOf(result: ToolResult<string>, success: string): SetupOutcome {
  return result.ok ? { ok: true, message: result.value.trim() || success } : { ok: false, message: result.error };
}

function Outcome({ outcome }: { outcome: SetupOutcome | null }) {
  if (!outcome) return null;
  return (
    <p className={outcome.ok ? 'ok-text' : 'error'} role={outcome.ok ? 'status' : 'alert'}>
      {outcome.message}
    </p>
  );
}

export function DatabaseConnectionEditor({ project, path, text }: EditorProps) {
  const [outcome, setOutcome] = useState<SetupOutcome | null>(null);
  const [busy, setBusy] = useState(false);
  const run = async (connection: DatabaseConnection) => {
    const problem = connectionProblem(connection);
    if (problem) return setOutcome({ ok: false, message: problem });
    setBusy(true);
    setOutcome(null);
    try {
      const password = connection.password === '' ? '' : await openSecret(connection.password);
      const result = await testDbConnection({
        projectFolder: project.path,
        connection: { ...connection, password },
        dbFile: path,
      });
      setOutcome(outcomeOf(result, 'Connected'));
    } catch (error) {
      setOutcome({ ok: false, message: errorText(error) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <DataEditor<DatabaseConnection> path={path} text={text} title="DB Connection" format={DATA_FORMATS.DATABASE}>
      {(connection, change) => {
        const field = (key: 'host' | 'port' | 'username' | 'database' | 'serviceName', label: string) => (
          <label>
            {label}
            <input
              aria-label={label}
              value={connection[key]}
              onChange={(event) => change({ ...connection, [key]: event.target.value }, key)}
            />
          </label>
        );
        return (
          <>
            <div className="form-grid">
              <label>
                Database type
                <select
                  aria-label="Database type"
                  value={connection.connectionType}
                  onChange={(event) => change({ ...connection, connectionType: event.target.value })}
                >
                  {DATABASE_TYPES.map((type) => (
                    <option key={type}>{type}</option>
                  ))}
                </select>
              </label>
              {field('host', 'Host')}
              {field('port', 'Port')}
              {field('database', 'Database')}
              {field('username', 'User name')}
              <div className="field">
                <span>Password</span>
                <SecretField
                  label="Password"
                  sealed={connection.password}
                  onSealed={(password) => change({ ...connection, password })}
                />
              </div>
              {connection.connectionType === 'oracle' && field('serviceName', 'Service name')}
            </div>
            <div className="upload-actions">
              <button onClick={() => void run(connection)} disabled={busy}>
                {busy ? 'Testing…' : 'Test connection'}
              </button>
            </div>
            <Outcome outcome={outcome} />
          </>
        );
      }}
    </DataEditor>
  );
}

export function DatabaseQueryEditor({ project, path, text }: EditorProps) {
  const [outcome, setOutcome] = useState<SetupOutcome | null>(null);
  const [busy, setBusy] = useState(false);
  const run = async (query: DatabaseQuery) => {
    if (query.connection.trim() === '') return setOutcome({ ok: false, message: 'Choose the connection first' });
    setBusy(true);
    setOutcome(null);
    try {
      const result = await testDbQuery({
        projectFolder: project.path,
        query: query.query,
        values: Object.fromEntries(query.parameters.map((entry) => [entry.name, entry.value])),
        dbConfigFile: `${project.path.replace(/[\\/]+$/, '')}/${query.connection}`,
        queryFile: path,
      });
      setOutcome(outcomeOf(result, 'The query ran'));
    } catch (error) {
      setOutcome({ ok: false, message: errorText(error) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <DataEditor<DatabaseQuery> path={path} text={text} title="Database Query" format={DATA_FORMATS.DATABASE_QUERY}>
      {(query, change) => (
        <>
          <div className="form-grid">
            <label>
              Connection file (in the project)
              <input
                aria-label="Connection file"
                value={query.connection}
                placeholder="db-config/main.db.zelt"
                onChange={(event) => change({ ...query, connection: event.target.value }, 'connection')}
              />
            </label>
          </div>
          <label className="query-text">
            Query (refer to a parameter as @name)
            <textarea
              aria-label="Query"
              rows={8}
              value={query.query}
              spellCheck={false}
              onChange={(event) => change({ ...query, query: event.target.value }, 'query')}
            />
          </label>
          <h4 className="editor-heading">Parameters</h4>
          <PairsTable
            label="Parameters"
            pairs={query.parameters}
            make={() => ({ name: '', value: '' })}
            onChange={(parameters, key) => change({ ...query, parameters }, key)}
          />
          <div className="upload-actions">
            <button onClick={() => void run(query)} disabled={busy}>
              {busy ? 'Running…' : 'Test query'}
            </button>
          </div>
          <Outcome outcome={outcome} />
        </>
      )}
    </DataEditor>
  );
}
