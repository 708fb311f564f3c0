// The project's file types and navigation sections. The same table feeds the back end's file
// tree (as type name -> suffix) and the interface's own idea of what a file is.

export type SectionKey =
  | 'FEATURE'
  | 'TEST_CASE'
  | 'PAGE'
  | 'API'
  | 'LIBRARY_FUNCTIONS'
  | 'PROFILES'
  | 'TEST_DATA'
  | 'ENVIRONMENT'
  | 'WHITE_BOARD'
  | 'PROJECT_PREFERENCES'
  | 'IMPORT_TEST_CASES'
  | 'GIT';

export interface FileType {
  suffix: string;
  label: string;
  section: SectionKey | null;
  /** Where a shared suffix is told apart: the folder (relative to the project) the type lives in. */
  folder?: string;
}

// The forms of the data files among these types (environments, test data, features...) are
// written down, with their readers and writers, in formats/data/index.ts.
export const FILE_TYPES: Record<string, FileType> = {
  DIR: { suffix: '', label: 'Folder', section: null },
  WEB_TEST_CASE: { suffix: '.web.tc.zelt', label: 'Web Test Case', section: 'TEST_CASE' },
  API_TEST_CASE: { suffix: '.api.tc.zelt', label: 'API Test Case', section: 'TEST_CASE' },
  MOBILE_TEST_CASE: { suffix: '.mobile.tc.zelt', label: 'Mobile Test Case', section: 'TEST_CASE' },
  TEST_CASE: { suffix: '.tc.zelt', label: 'Test Case', section: 'TEST_CASE' },
  MOBILE_PAGE: { suffix: '.mpage.zelt', label: 'Mobile Page', section: 'PAGE' },
  MOBILE_COMPONENT: { suffix: '.mcomponent.zelt', label: 'Mobile Component', section: 'PAGE' },
  PAGE: { suffix: '.page.zelt', label: 'Page', section: 'PAGE' },
  COMPONENT: { suffix: '.component.zelt', label: 'Component', section: 'PAGE' },
  TEST_SUITE: { suffix: '.suite.zelt', label: 'Test Suites', section: 'PROFILES' },
  RUN_PROFILE: { suffix: '.profile.zelt', label: 'Run Profiles', section: 'PROFILES' },
  TEST_DATA: { suffix: '.td.zelt', label: 'Test Data', section: 'TEST_DATA' },
  TEST_DATA_GROUP: { suffix: '.tdg.zelt', label: 'Test Data Group', section: 'TEST_DATA' },
  DATABASE: { suffix: '.db.zelt', label: 'DB Connection', section: 'TEST_DATA' },
  DATABASE_QUERY: { suffix: '.db.query.zelt', label: 'Database Query', section: 'TEST_DATA' },
  CSV_DATA: { suffix: '.csv.zelt', label: 'CSV', section: 'TEST_DATA' },
  EXCEL_DATA: { suffix: '.xls.zelt', label: 'Excel', section: 'TEST_DATA' },
  ENVIRONMENT: { suffix: '.env.zelt', label: 'Environment config', section: 'ENVIRONMENT' },
  WHITE_BOARD: { suffix: '.wb.zelt', label: 'Whiteboard', section: 'WHITE_BOARD' },
  MOBILE_APPS: { suffix: '.apps.zelt', label: 'Mobile Apps', section: 'ENVIRONMENT' },
  DEVICE_CLOUD: { suffix: '.dc.config.zelt', label: 'Device Cloud', section: 'ENVIRONMENT' },
  CONSTANTS: { suffix: '.const.zelt', label: 'Constants', section: 'ENVIRONMENT', folder: 'global-data/constants' },
  COOKIES: { suffix: '.json', label: 'Storage states', section: 'ENVIRONMENT', folder: 'storage-states' },
  URL_CONSTANTS: { suffix: '.const.zelt', label: 'URLs', section: 'ENVIRONMENT', folder: 'global-data' },
  SECRETS: { suffix: '.secrets.zelt', label: 'Secrets', section: 'ENVIRONMENT' },
  APIS: { suffix: '.api.zelt', label: 'APIs', section: 'API' },
  FEATURE: { suffix: '.feature.zelt', label: 'Feature', section: 'FEATURE' },
  MANAGE_LOCATOR: { suffix: '', label: 'Manage Locators', section: null },
  ENV_SCRIPT: { suffix: '', label: 'Scripts', section: null },
  PREFERENCE: { suffix: '.preference.zelt', label: 'Pereference', section: 'PROJECT_PREFERENCES' },
  API_AUTH: { suffix: '.auth.zelt', label: 'Authorization', section: null },
  IMPORT_CONFIG: { suffix: '.jira.import.zelt', label: 'Jira Import', section: 'IMPORT_TEST_CASES' },
  CSV_IMPORT_CONFIG: { suffix: '.csv.import.zelt', label: 'Csv Import', section: 'IMPORT_TEST_CASES' },
  GIT_DIFF: { suffix: '', label: 'Git Diff', section: 'GIT' },
  FUNCTION: { suffix: '.fn.zelt', label: 'Custom Functions', section: null },
  HOOKS: { suffix: '.hook.zelt', label: 'Hooks', section: null },
  RESOURCES: { suffix: '.json', label: 'Resource files', section: 'TEST_DATA', folder: 'resources' },
  PNG: { suffix: '.png', label: 'PNG', section: 'TEST_DATA' },
  JSON: { suffix: '.json', label: 'PNG', section: 'TEST_DATA' },
  CSV: { suffix: '.csv', label: 'CSV', section: 'TEST_DATA' },
  UNKNOWN: { suffix: '.temp.dummy', label: 'unknown', section: null },
};

/**
 * The `fileTypes` argument of the file tree. Views without a suffix are left out: an empty
 * suffix would match every file. The folder type stays, the tree marks folders with it.
 */
export function fileTypesArgument(typeNames: string[] = Object.keys(FILE_TYPES)): Record<string, string> {
  const argument: Record<string, string> = {};
  for (const name of typeNames) {
    const type = FILE_TYPES[name];
    if (!type) continue;
    if (type.suffix === '' && name !== 'DIR') continue;
    argument[name] = type.suffix;
  }
  return argument;
}

function normalisedFolder(relativePath: string): string {
  const parts = relativePath
    .replace(/\\/g, '/')
    .split('/')
    .filter((part) => part !== '' && part !== '.');
  parts.pop();
  return parts.join('/');
}

/**
 * The type of a project file from its path relative to the project folder: the longest
 * matching suffix wins; between types sharing that suffix the one whose folder holds the file
 * wins, then the one without a folder of its own.
 */
export function resolveFileType(relativePath: string): string {
  const lowered = relativePath.toLowerCase();
  const folder = normalisedFolder(relativePath).toLowerCase();
  let best: { name: string; length: number; rank: number } | null = null;
  for (const [name, type] of Object.entries(FILE_TYPES)) {
    if (type.suffix === '' || !lowered.endsWith(type.suffix.toLowerCase())) continue;
    const rank = type.folder === undefined ? 1 : type.folder.toLowerCase() === folder ? 2 : 0;
    const better =
      !best || type.suffix.length > best.length || (type.suffix.length === best.length && rank > best.rank);
    if (better) best = { name, length: type.suffix.length, rank };
  }
  return best ? best.name : 'UNKNOWN';
}

/** The test-case type a runner is told about. */
export function testCaseTypeOf(typeName: string): 'web' | 'api' | 'mobile' {
  if (typeName === 'API_TEST_CASE') return 'api';
  if (typeName === 'MOBILE_TEST_CASE') return 'mobile';
  return 'web';
}

export interface NavSection {
  key: string;
  id: string;
  label: string;
  folders: string[];
  types: string[];
  hiddenInAgentMode?: boolean;
  /** Listed only in web and mobile projects (pages mean nothing to an API-only project). */
  webOrMobileOnly?: boolean;
  /** A folder of the same name in the application data folder, for files kept off the project. */
  privateFolder?: { folder: string; label: string };
}

export const NAV_SECTIONS: NavSection[] = [
  { key: 'FEATURE', id: 'feature', label: 'Feature', folders: ['feature'], types: ['FEATURE'] },
  {
    key: 'TEST_CASE',
    id: 'test_case',
    label: 'Test Cases',
    folders: ['test'],
    types: ['WEB_TEST_CASE', 'API_TEST_CASE', 'MOBILE_TEST_CASE', 'TEST_CASE'],
  },
  {
    key: 'PAGE',
    id: 'test_page',
    label: 'Pages, Components',
    folders: ['page'],
    types: ['PAGE', 'COMPONENT', 'MOBILE_PAGE', 'MOBILE_COMPONENT'],
    hiddenInAgentMode: true,
    webOrMobileOnly: true,
  },
  {
    key: 'API',
    id: 'api',
    label: 'APIs',
    folders: ['api', 'api-auth'],
    types: ['APIS', 'API_AUTH'],
    hiddenInAgentMode: true,
  },
  {
    key: 'LIBRARY_FUNCTIONS',
    id: 'library_functions',
    label: 'Custom Functions',
    folders: ['custom-functions/hooks', 'custom-functions/functions'],
    types: ['HOOKS', 'FUNCTION'],
    hiddenInAgentMode: true,
  },
  {
    key: 'PROFILES',
    id: 'test_profiles',
    label: 'Test Profiles',
    folders: ['test-suite', 'run-profile'],
    types: ['TEST_SUITE', 'RUN_PROFILE'],
    privateFolder: { folder: 'run-profile', label: 'My Profiles(visible only to you)' },
  },
  {
    key: 'TEST_DATA',
    id: 'test_data',
    label: 'Test Data',
    folders: ['db-config', 'data-store', 'test-data'],
    types: ['DATABASE', 'CSV_DATA', 'DATABASE_QUERY', 'TEST_DATA', 'TEST_DATA_GROUP'],
  },
  {
    key: 'ENVIRONMENTS',
    id: 'environments',
    label: 'Environments',
    folders: ['environment', 'global-data'],
    types: ['ENVIRONMENT', 'MOBILE_APPS', 'DEVICE_CLOUD', 'URL_CONSTANTS', 'CONSTANTS', 'SECRETS'],
  },
  {
    key: 'IMPORT_TEST_CASES',
    id: 'import_test_cases',
    label: 'Import Test Cases',
    folders: ['csv-config', 'jira-config'],
    types: ['CSV_IMPORT_CONFIG', 'IMPORT_CONFIG'],
  },
  { key: 'GIT', id: 'git', label: 'Git', folders: [], types: [] },
];

/**
 * The sections a project shows: an agent project hides pages, APIs and custom functions; a
 * project whose automation types are known and hold neither web nor mobile hides pages.
 */
export function visibleSections(mode: string | undefined, automationTypes?: Record<string, boolean>): NavSection[] {
  const pagesMeanNothing = automationTypes !== undefined && !automationTypes.web && !automationTypes.mobile;
  return NAV_SECTIONS.filter(
    (section) => !(mode === 'agent' && section.hiddenInAgentMode) && !(pagesMeanNothing && section.webOrMobileOnly),
  );
}

/** The folders a new project of these automation types starts with: its sections' own. */
export function projectFolders(automationTypes: Record<string, boolean>): string[] {
  return visibleSections('native', automationTypes).flatMap((section) => section.folders);
}

/** Entries that only mobile projects show. */
export const MOBILE_ONLY_TYPES = ['MOBILE_APPS', 'DEVICE_CLOUD'];

/**
 * The file types a section lists for a project of these automation types: the mobile-only
 * entries only in a mobile project. A project whose types are not known shows everything,
 * so no file is hidden on a guess.
 */
export function sectionTypes(section: NavSection, automationTypes?: Record<string, boolean>): string[] {
  if (!automationTypes || automationTypes.mobile) return section.types;
  return section.types.filter((type) => !MOBILE_ONLY_TYPES.includes(type));
}

/**
 * A free name for a new file: the wanted name, else "_1", "_2"... put before the type's
 * suffix (or the last extension when the type is not known).
 */
export async function firstFreeName(
  folder: string,
  fileName: string,
  exists: (path: string) => Promise<boolean>,
  join: (folder: string, name: string) => string = (a, b) => `${a.replace(/[\\/]+$/, '')}/${b}`,
): Promise<string> {
  const type = resolveFileType(fileName);
  const suffix =
    type !== 'UNKNOWN'
      ? fileName.slice(fileName.length - FILE_TYPES[type].suffix.length)
      : fileName.includes('.')
        ? fileName.slice(fileName.lastIndexOf('.'))
        : '';
  const stem = fileName.slice(0, fileName.length - suffix.length);
  let candidate = fileName;
  for (let counter = 1; await exists(join(folder, candidate)); counter += 1) {
    candidate = `${stem}_${counter}${suffix}`;
  }
  return join(folder, candidate);
}
