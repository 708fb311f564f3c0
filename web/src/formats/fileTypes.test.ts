import { describe, expect, it } from 'vitest';
import {
  NAV_SECTIONS,
  fileTypesArgument,
  firstFreeName,
  projectFolders,
  resolveFileType,
  sectionTypes,
  testCaseTypeOf,
  visibleSections,
} from './fileTypes';

describe('file types', () => {
  it.each([
    ['test/login.web.tc.zelt', 'WEB_TEST_CASE'],
    ['test/LOGIN.API.TC.ZELT', 'API_TEST_CASE'],
    ['test/old.tc.zelt', 'TEST_CASE'],
    ['data-store/q.db.query.zelt', 'DATABASE_QUERY'],
    ['db-config/main.db.zelt', 'DATABASE'],
    ['csv-config/a.csv.import.zelt', 'CSV_IMPORT_CONFIG'],
    ['data-store/a.csv.zelt', 'CSV_DATA'],
    ['global-data/urls.const.zelt', 'URL_CONSTANTS'],
    ['global-data/constants/limits.const.zelt', 'CONSTANTS'],
    ['storage-states/admin.json', 'COOKIES'],
    ['elsewhere/data.json', 'JSON'],
    ['notes.txt', 'UNKNOWN'],
  ])('%s is %s', (path, type) => {
    expect(resolveFileType(path)).toBe(type);
  });

  it('never sends view types without a suffix, but keeps the folder type', () => {
    const argument = fileTypesArgument();
    expect(argument.DIR).toBe('');
    for (const view of ['MANAGE_LOCATOR', 'ENV_SCRIPT', 'GIT_DIFF']) expect(argument).not.toHaveProperty(view);
    expect(Object.entries(argument).filter(([, suffix]) => suffix === '')).toEqual([['DIR', '']]);
    expect(fileTypesArgument(['DIR'])).toEqual({ DIR: '' });
  });

  it('maps test case types and hides sections in agent mode', () => {
    expect(['API_TEST_CASE', 'MOBILE_TEST_CASE', 'WEB_TEST_CASE', 'TEST_CASE'].map(testCaseTypeOf)).toEqual([
      'api',
      'mobile',
      'web',
      'web',
    ]);
    const agent = visibleSections('agent').map((section) => section.id);
    expect(agent).not.toContain('test_page');
    expect(agent).not.toContain('api');
    expect(agent).not.toContain('library_functions');
    expect(visibleSections('native').map((section) => section.id)).toContain('test_page');
  });

  it.each([
    [{ api: true }, false],
    [{ api: true, mobile: true }, true],
    [{ web: true }, true],
    [undefined, true],
  ])('automation types %j show the page section: %s', (types, shown) => {
    expect(visibleSections('native', types).some((section) => section.id === 'test_page')).toBe(shown);
  });
});

describe('free names', () => {
  it('puts _1, _2 before the full suffix', async () => {
    const taken = new Set(['/p/test/login.web.tc.zelt', '/p/test/login_1.web.tc.zelt']);
    const exists = async (path: string) => taken.has(path);
    expect(await firstFreeName('/p/test', 'login.web.tc.zelt', exists)).toBe('/p/test/login_2.web.tc.zelt');
    expect(await firstFreeName('/p/test/', 'signup.web.tc.zelt', exists)).toBe('/p/test/signup.web.tc.zelt');
    expect(await firstFreeName('/p', 'notes', async (path) => path === '/p/notes')).toBe('/p/notes_1');
  });
});

describe('section entries by project kind', () => {
  const environments = NAV_SECTIONS.find((section) => section.id === 'environments')!;
  it.each([
    [{ web: true }, false],
    [{ web: true, api: true, mobile: false }, false],
    [{ mobile: true }, true],
    [undefined, true],
  ])('automation types %j show the device cloud and mobile apps: %s', (types, shown) => {
    const listed = sectionTypes(environments, types);
    expect(listed.includes('DEVICE_CLOUD')).toBe(shown);
    expect(listed.includes('MOBILE_APPS')).toBe(shown);
    expect(listed).toContain('ENVIRONMENT');
  });

  it('a new project starts with the folders of the sections it shows', () => {
    expect(projectFolders({ web: true })).toContain('page');
    expect(projectFolders({ web: true })).toContain('custom-functions/hooks');
    expect(projectFolders({ api: true })).not.toContain('page');
    expect(projectFolders({ api: true })).toEqual(expect.arrayContaining(['test', 'api', 'environment']));
  });
});
