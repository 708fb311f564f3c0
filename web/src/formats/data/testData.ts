// Test data: tables (".td.zelt", also the file beside a test case), groups of tables, CSV
// data, Excel data, database connections and queries.
import Papa from 'papaparse';
import {
  DataFileError,
  isObject,
  list,
  pairsOf,
  readObject,
  rowsOf,
  text,
  textList,
  writeObject,
  type JsonObject,
} from './json';
import { requireSealed } from './sealed';

/** Columns and rows of texts; every row as long as the column list. */
export interface DataTable {
  columns: string[];
  rows: string[][];
}

export interface TestDataFile extends DataTable {
  [other: string]: unknown;
}

export interface NamedTable extends DataTable {
  name: string;
  [other: string]: unknown;
}

export interface TestDataGroupFile {
  tables: NamedTable[];
  [other: string]: unknown;
}

function tableOf(entry: JsonObject): DataTable {
  const columns = textList(entry.columns);
  return { columns, rows: rowsOf(entry.rows, columns.length) };
}

function checkTable(table: DataTable, what: string) {
  const seen = new Set<string>();
  for (const column of table.columns) {
    if (column.trim() === '') throw new DataFileError(`${what}: every column needs a name`);
    if (seen.has(column)) throw new DataFileError(`${what}: two columns are named "${column}"`);
    seen.add(column);
  }
  for (const [index, row] of table.rows.entries()) {
    if (row.length > table.columns.length) {
      throw new DataFileError(`${what}: row ${index + 1} has more cells than there are columns`);
    }
  }
}

export function readTestData(source: string): TestDataFile {
  const file = readObject(source, 'The test data file');
  return { ...file, ...tableOf(file) };
}

export function writeTestData(file: TestDataFile): string {
  checkTable(file, 'The test data');
  return writeObject(file as JsonObject);
}

export function readTestDataGroup(source: string): TestDataGroupFile {
  const file = readObject(source, 'The test data group');
  const tables = list(file.tables)
    .filter(isObject)
    .map((entry) => ({ ...entry, name: text(entry.name), ...tableOf(entry) }));
  return { ...file, tables };
}

export function writeTestDataGroup(file: TestDataGroupFile): string {
  const seen = new Set<string>();
  for (const table of file.tables) {
    if (table.name.trim() === '') throw new DataFileError('Every table of the group needs a name');
    if (seen.has(table.name)) throw new DataFileError(`Two tables are named "${table.name}"`);
    seen.add(table.name);
    checkTable(table, `The table "${table.name}"`);
  }
  return writeObject(file as JsonObject);
}

/** CSV data (".csv.zelt"): plain CSV, the first record the column names, line feeds between records. */
export function readCsv(source: string): DataTable {
  if (source.trim() === '') return { columns: [], rows: [] };
  const parsed = Papa.parse<string[]>(source, { skipEmptyLines: 'greedy' });
  const fatal = parsed.errors.find((error) => error.type === 'Quotes');
  if (fatal) throw new DataFileError(`The CSV data cannot be read: ${fatal.message} (row ${(fatal.row ?? 0) + 1})`);
  const [columns = [], ...rows] = parsed.data;
  return { columns, rows: rows.map((row) => [...row, ...Array(Math.max(0, columns.length - row.length)).fill('')]) };
}

export function writeCsv(table: DataTable): string {
  checkTable(table, 'The CSV data');
  return draftCsv(table);
}

export function draftCsv(table: DataTable): string {
  if (table.columns.length === 0) return '';
  return `${Papa.unparse([table.columns, ...table.rows], { newline: '\n' })}\n`;
}

/** Excel data (".xls.zelt"): the sheets of a workbook as tables; .xlsx files come in and go out through `excel.ts`. */
export interface ExcelSheet extends DataTable {
  name: string;
}

export interface ExcelDataFile {
  sheets: ExcelSheet[];
  [other: string]: unknown;
}

export function readExcelData(source: string): ExcelDataFile {
  const file = readObject(source, 'The Excel data');
  const sheets = list(file.sheets)
    .filter(isObject)
    .map((entry) => ({ ...entry, name: text(entry.name), ...tableOf(entry) }));
  return { ...file, sheets };
}

export function writeExcelData(file: ExcelDataFile): string {
  const seen = new Set<string>();
  for (const sheet of file.sheets) {
    if (sheet.name.trim() === '') throw new DataFileError('Every sheet needs a name');
    if (seen.has(sheet.name)) throw new DataFileError(`Two sheets are named "${sheet.name}"`);
    seen.add(sheet.name);
    checkTable(sheet, `The sheet "${sheet.name}"`);
  }
  return writeObject(file as JsonObject);
}

// Database connections ("db-config/*.db.zelt"): the password is stored sealed.
export const DATABASE_TYPES = ['postgres', 'mysql', 'mssql', 'oracle', 'sqlite'];

export interface DatabaseConnection {
  connectionType: string;
  host: string;
  port: string;
  username: string;
  /** Sealed. */
  password: string;
  database: string;
  /** Oracle only, and required there. */
  serviceName: string;
  [other: string]: unknown;
}

export function readDatabaseConnection(source: string): DatabaseConnection {
  const file = readObject(source, 'The database connection');
  return {
    ...file,
    connectionType: text(file.connectionType) || 'postgres',
    host: text(file.host),
    port: text(file.port),
    username: text(file.username),
    password: text(file.password),
    database: text(file.database),
    serviceName: text(file.serviceName),
  };
}

/** What keeps a connection from being tested or used; '' when nothing does. */
export function connectionProblem(connection: DatabaseConnection): string {
  if (connection.connectionType !== 'sqlite' && connection.host.trim() === '') return 'The host is missing';
  if (connection.port.trim() !== '' && !/^\d{1,5}$/.test(connection.port.trim())) return 'The port must be a number';
  if (connection.database.trim() === '') return 'The database is missing';
  if (connection.connectionType === 'oracle' && connection.serviceName.trim() === '') {
    return 'An Oracle connection needs its service name';
  }
  return '';
}

export function writeDatabaseConnection(connection: DatabaseConnection): string {
  requireSealed(connection.password, 'The password');
  return writeObject(connection as JsonObject);
}

/**
 * Database queries ("data-store/*.db.query.zelt"): the connection file, the query and its
 * parameters (referred to in the query as "@" and the name). The query is stored as a list of
 * lines so a diff shows which line changed.
 */
export interface DatabaseQuery {
  connection: string;
  query: string;
  parameters: { name: string; value: string }[];
  [other: string]: unknown;
}

export function readDatabaseQuery(source: string): DatabaseQuery {
  const file = readObject(source, 'The database query');
  const query = Array.isArray(file.query) ? textList(file.query).join('\n') : text(file.query);
  return { ...file, connection: text(file.connection), query, parameters: pairsOf(file.parameters) };
}

export function writeDatabaseQuery(file: DatabaseQuery): string {
  return writeObject({ ...file, query: file.query.split('\n') });
}
