// Search in files and the CSV export against the real back end.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { setTransport } from '../shell/transport';
import { HeadlessTransport, headlessAvailable } from '../test/headless';
import { saveTestCasesCsv, searchTextInFiles } from './search';

describe.skipIf(!headlessAvailable())('search and CSV export against kestrafin-headless', () => {
  let driver: HeadlessTransport;
  let folder = '';
  beforeAll(() => {
    driver = new HeadlessTransport();
    folder = mkdtempSync(join(tmpdir(), 'kestrafin-search-'));
    mkdirSync(join(folder, 'test', 'cart'), { recursive: true });
    mkdirSync(join(folder, 'page'), { recursive: true });
    writeFileSync(join(folder, 'test', 'cart', 'buy.web.tc.zelt'), '__shop > Cart > add__ (([[socks]])) \n');
    writeFileSync(join(folder, 'test', 'login.web.tc.zelt'), '--Click on-- {{login > submit}} \n');
    writeFileSync(join(folder, 'page', 'Cart.page.zelt'), '^^add(item:text)\n^^\n');
  });
  afterAll(async () => {
    await driver.close();
    rmSync(folder, { recursive: true, force: true });
  });
  beforeEach(() => setTransport(driver));

  it('lists files by suffix and finds them by content', async () => {
    const search = (text: string, matchContent: boolean, fileExtensions = ['.tc.zelt', '.page.zelt']) =>
      searchTextInFiles({ text, basePath: folder, fileExtensions, matchContent }).then((found) => found.sort());
    expect(await search('Cart > add', true)).toEqual([join(folder, 'test', 'cart', 'buy.web.tc.zelt')]);
    // Without the content test the text is not looked at: names are filtered by the interface.
    expect(await search('', false)).toEqual([
      join(folder, 'page', 'Cart.page.zelt'),
      join(folder, 'test', 'cart', 'buy.web.tc.zelt'),
      join(folder, 'test', 'login.web.tc.zelt'),
    ]);
    expect(await search('Cart > add', true, ['.page.zelt'])).toEqual([]);
    expect(await search('x', false, ['.tc.zelt']).then((found) => found.length)).toBe(2);
  });

  it('writes an export into Downloads under a new name each time, byte for byte', async () => {
    mkdirSync(join(driver.home, 'Downloads'), { recursive: true });
    const first = await saveTestCasesCsv('Test Case,Step\r\na,"--b, c"\r\n');
    const second = await saveTestCasesCsv('x\r\n');
    expect(first.endsWith('/Kestrafin_testcases.csv')).toBe(true);
    expect(second.endsWith('/Kestrafin_testcases_1.csv')).toBe(true);
    expect(readFileSync(first, 'utf8')).toBe('Test Case,Step\r\na,"--b, c"\r\n');
  });
});
