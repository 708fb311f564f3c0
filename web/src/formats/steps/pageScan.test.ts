// A page written by this library, read by the back end's page scan through the headless driver.

import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildSyntaxPatterns } from './catalog';
import { HeadlessDriver } from './headless.testdata';
import type { PageFile } from './model';
import { writePageFile } from './page';
import { readStepLine } from './stepLine';

const binary = process.env.KESTRAFIN_HEADLESS;

interface SearchedFunction {
  startIdx: number;
  endIdx: number;
  funcName: string;
  filepath: string;
  dependencies: string[];
}

const step = (line: string) => readStepLine(line, { testCaseType: 'web' });

describe.skipIf(!binary)('page files in the back end page scan', () => {
  let project: string;
  let driver: HeadlessDriver;

  beforeAll(async () => {
    project = await mkdtemp(join(tmpdir(), 'steps-scan-'));
    const page: PageFile = {
      summary: 'Cart',
      elements: [],
      functions: [
        {
          name: 'addItem',
          comment: 'Puts an item in the cart',
          params: [{ name: 'qty', type: 'number' }],
          steps: [
            step('--Open URL-- [[https://shop.test/items/]\\]x]]'),
            step('--Click on-- {{add}}'),
            step('--Input value-- ::qty:: --into-- {{quantity}} (( row: 1 ))'),
          ],
        },
        {
          name: 'checkout',
          params: [],
          steps: [
            step('__addItem__ (([[2]]))'),
            step('# then check where we are'),
            step('#--Reload page--'),
            step('::where = --Get page URL--'),
          ],
        },
      ],
    };
    await mkdir(join(project, 'page', 'shop'), { recursive: true });
    await writeFile(join(project, 'page', 'shop', 'Cart.page.zelt'), writePageFile(page));
    driver = new HeadlessDriver(binary!, {
      HOME: project,
      XDG_CONFIG_HOME: join(project, '.config'),
      XDG_DATA_HOME: join(project, '.data'),
    });
  });

  afterAll(async () => {
    await driver?.close();
    await rm(project, { recursive: true, force: true });
  });

  it('proposes the functions whose steps match, calls expanded', async () => {
    const found = await driver.invoke<SearchedFunction[]>('get_candidate_fns', {
      projPath: project,
      testSteps: ['open_url', 'click_on_element', 'input_value', 'get_page_url'],
      syntaxPatterns: buildSyntaxPatterns('web'),
      testCaseType: 'web',
    });
    const file = join(project, 'page', 'shop', 'Cart.page.zelt');
    expect(found).toEqual([
      { startIdx: 1, endIdx: 4, funcName: 'shop > Cart > addItem', filepath: file, dependencies: [] },
      {
        startIdx: 1,
        endIdx: 5,
        funcName: 'shop > Cart > checkout',
        filepath: file,
        dependencies: ['shop > Cart > addItem'],
      },
    ]);
  });
});
