// The forms of the project's data files (types of formats/fileTypes). Each is plain text a
// person can read in a diff: JSON written by json.ts (two-space indentation, a row or a list
// of plain values on one line, unknown keys kept), CSV for CSV data, and the step language
// for hooks and custom functions (functions as in a page file; hooks are the functions named
// BeforeAll, BeforeEach, AfterEach and AfterAll). An empty file reads as an empty document.
//
//   ENVIRONMENT      environment/environment.env.zelt
//                    {"environments": [{"name", "baseUrl", "variables": [{"name", "value"}]}]}
//   URL_CONSTANTS    global-data/urls.const.zelt, and CONSTANTS global-data/constants/*.const.zelt
//                    {"constants": [{"name", "value", "values": {<environment>: <value>}}]}
//                    `value` is the default, `values` what differs by environment.
//   SECRETS          global-data/secrets/*.secrets.zelt
//                    {"secrets": [... rows as constants ...]}, every value sealed by
//                    encrypt_secret (base64); the writer refuses anything else.
//   MOBILE_APPS      environment/mobile-apps.apps.zelt
//                    {"apps": [{"name", "os": "android"|"ios", "appId", "activity"}]}; a build's
//                    path on this computer is kept in the project preferences (`appPaths`).
//   DEVICE_CLOUD     environment/device-cloud.dc.config.zelt
//                    {"provider": "BrowserStack"|"PCloudy", "userName", "accessKey",
//                     "dataCenter", "privateUrl", "authToken"}; the three credentials sealed.
//                    Without `provider` it is the `config` of the device-cloud commands.
//   TEST_DATA        test-data/*.td.zelt, and beside a test case (".tc.zelt" -> ".td.zelt")
//                    {"columns": [...], "rows": [[...], ...]}
//   TEST_DATA_GROUP  test-data/*.tdg.zelt   {"tables": [{"name", "columns", "rows"}]}
//   CSV_DATA         data-store/*.csv.zelt  CSV (RFC 4180), the first record the column names
//   EXCEL_DATA       data-store/*.xls.zelt  {"sheets": [{"name", "columns", "rows"}]};
//                    .xlsx workbooks are read and written through excel.ts
//   DATABASE         db-config/*.db.zelt
//                    {"connectionType", "host", "port", "username", "password" (sealed),
//                     "database", "serviceName" (Oracle)}
//   DATABASE_QUERY   data-store/*.db.query.zelt
//                    {"connection": <db-config file>, "query": [<lines>], "parameters": [{"name", "value"}]}
//                    a parameter is referred to in the query as "@" and its name.
//   FEATURE          feature/*.feature.zelt  {"name", "description", "criteria": [...]}
//   WHITE_BOARD      feature/*.wb.zelt
//                    {"notes": [{"id", "text", "x", "y", "color"}], "links": [{"from", "to"}]}
//   PREFERENCE       preferences/project.preference.zelt
//                    {"browser", "pageLoadTimeout", "locatorPreference": [...], "webAppPreference", "headless"}
//   HOOKS            custom-functions/hooks/*.hook.zelt      step language (page-file functions)
//   FUNCTION         custom-functions/functions/*.fn.zelt    step language (page-file functions)
import {
  readConstants,
  readDeviceCloud,
  readEnvironments,
  readMobileApps,
  readSecrets,
  writeConstants,
  writeDeviceCloud,
  writeEnvironments,
  writeMobileApps,
  writeSecrets,
} from './environments';
import {
  readFeature,
  readProjectPreferences,
  readWhiteboard,
  writeFeature,
  writeProjectPreferences,
  writeWhiteboard,
} from './project';
import { writeObject, type JsonObject } from './json';
import {
  draftCsv,
  readCsv,
  readDatabaseConnection,
  readDatabaseQuery,
  readExcelData,
  readTestData,
  readTestDataGroup,
  writeCsv,
  writeDatabaseConnection,
  writeDatabaseQuery,
  writeExcelData,
  writeTestData,
  writeTestDataGroup,
} from './testData';

export * from './environments';
export * from './project';
export * from './testData';
export { DataFileError } from './json';
export { isSealed, requireSealed, UnsealedValueError } from './sealed';

export interface DataFormat<T> {
  read(text: string): T;
  /** Throws a DataFileError (or UnsealedValueError) instead of writing a document that is wrong. */
  write(model: T): string;
  /** The text of a document being edited, unchecked (two rows may share a name for a moment). */
  draft(model: T): string;
}

const format = <T>(
  read: (text: string) => T,
  write: (model: T) => string,
  draft: (model: T) => string = (model) => writeObject(model as JsonObject),
): DataFormat<T> => ({ read, write, draft });

/** The reader and writer of every data file type, by type name. */
export const DATA_FORMATS = {
  ENVIRONMENT: format(readEnvironments, writeEnvironments),
  URL_CONSTANTS: format(readConstants, writeConstants),
  CONSTANTS: format(readConstants, writeConstants),
  SECRETS: format(readSecrets, writeSecrets),
  MOBILE_APPS: format(readMobileApps, writeMobileApps),
  DEVICE_CLOUD: format(readDeviceCloud, writeDeviceCloud),
  TEST_DATA: format(readTestData, writeTestData),
  TEST_DATA_GROUP: format(readTestDataGroup, writeTestDataGroup),
  CSV_DATA: format(readCsv, writeCsv, draftCsv),
  EXCEL_DATA: format(readExcelData, writeExcelData),
  DATABASE: format(readDatabaseConnection, writeDatabaseConnection),
  DATABASE_QUERY: format(readDatabaseQuery, writeDatabaseQuery, writeDatabaseQuery),
  FEATURE: format(readFeature, writeFeature),
  WHITE_BOARD: format(readWhiteboard, writeWhiteboard, writeWhiteboard),
  PREFERENCE: format(readProjectPreferences, writeProjectPreferences),
};

export type DataFileType = keyof typeof DATA_FORMATS;
