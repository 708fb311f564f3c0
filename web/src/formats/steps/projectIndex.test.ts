import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { runSteps } from './cli';
import { nodeFileSystem } from './nodeFileSystem';
import { ProjectIndex, projectFilesOn } from './projectIndex';
import { readTestCase } from './testCase';

let project: string;

async function put(path: string, text: string): Promise<void> {
  await mkdir(dirname(join(project, path)), { recursive: true });
  await writeFile(join(project, path), text);
}

const LOGIN_PAGE =
  '>>summary: \n\n==user;CSS;#user;Input;[];[];[];;==\n\n\n^^doLogin(name:text)\n\t--Input value-- ::name:: --into-- {{user}} \n\n^^\n';

beforeEach(async () => {
  project = await mkdtemp(join(tmpdir(), 'steps-index-'));
  await put('page/auth/Login.page.zelt', LOGIN_PAGE);
  await put('page/auth/Login.component.zelt', '>>summary: \n\n==other;CSS;#o;;[];[];[];;==\n\n');
  await put(
    'page/auth/Login.mpage.zelt',
    '>>summary: \n\n==tap;id;t;;[];[];[];;==\n\n\n^^Common::mobileLogin()\n\t--Hide keyboard-- \n\n^^\n',
  );
  await put(
    'page/Cart.component.zelt',
    '>>summary: \n\n==total;CSS;.total;;[];[];[];;==\n\n\n^^Web::checkout()\n\t--Click on-- {{total}} \n\n^^\n',
  );
  await put('api/users.api.zelt', '\n^^get(id:number)\n{}\n^^\n');
  await put('custom-functions/functions/util.fn.zelt', '\n^^Web::stamp() -> text\n\t--Get page title-- \n\n^^\n');
  await put('page/notes.txt', 'not a page');
});

afterEach(async () => {
  await rm(project, { recursive: true, force: true });
});

const index = () => ProjectIndex.build(projectFilesOn(project, nodeFileSystem));

describe('project index', () => {
  it('finds what pages, components, custom functions and API files define', async () => {
    const built = await index();
    expect(
      built
        .allPages()
        .map((p) => [p.pagePath, p.file, p.testCaseType])
        .sort(),
    ).toEqual([
      ['Cart', 'page/Cart.component.zelt', 'web'],
      ['auth > Login', 'page/auth/Login.component.zelt', 'web'],
      ['auth > Login', 'page/auth/Login.mpage.zelt', 'mobile'],
      ['auth > Login', 'page/auth/Login.page.zelt', 'web'],
    ]);
    expect(built.page('auth > Login')?.file).toBe('page/auth/Login.page.zelt');
    expect(built.hasElement('auth > Login > user')).toBe(true);
    expect(built.hasElement('auth > Login > other')).toBe(false);
    expect(built.hasElement('total', 'Cart')).toBe(true);
    expect(built.hasApi('users > get')).toBe(true);
    expect(built.findFunction('auth > Login > doLogin', undefined, 'web')?.params).toEqual([
      { name: 'name', type: 'text' },
    ]);
    expect(built.findFunction('Cart > checkout', 'Web', 'web')?.file).toBe('page/Cart.component.zelt');
    expect(built.findFunction('util > stamp', 'Web', 'web')?.returnType).toBe('text');
    expect(built.findFunction('auth > Login > mobileLogin', 'Common', 'web')).toBeUndefined();
    expect(built.findFunction('auth > Login > mobileLogin', 'Common', 'mobile')).toBeDefined();
  });

  it('is refreshed file by file', async () => {
    const built = await index();
    await put('page/auth/Login.page.zelt', LOGIN_PAGE.replace('==user;', '==username;'));
    await built.refresh('page/auth/Login.page.zelt');
    expect(built.hasElement('auth > Login > username')).toBe(true);
    expect(built.hasElement('auth > Login > user')).toBe(false);
    await rm(join(project, 'page/auth/Login.page.zelt'));
    await built.refreshChanged([join(project, 'page/auth/Login.page.zelt')], project);
    expect(built.page('auth > Login')?.file).toBe('page/auth/Login.component.zelt');
    await put('page/shop/Basket.page.zelt', '>>summary: \n\n==item;CSS;.i;;[];[];[];;==\n\n');
    await rm(join(project, 'page/auth'), { recursive: true });
    await built.refreshChanged([join(project, 'page/shop'), join(project, 'page/auth')], project);
    expect(
      built
        .allPages()
        .map((p) => p.pagePath)
        .sort(),
    ).toEqual(['Cart', 'shop > Basket']);
  });

  it('gives the reader its notes on elements, APIs and calls', async () => {
    const built = await index();
    const text = [
      '--Click on-- {{auth > Login > user}}',
      '--Click on-- {{auth > Login > gone}}',
      '--Call API-- {{users > get}} (([[1]]))',
      '--Call API-- {{users > list}}',
      '__auth > Login > doLogin__ (([[a]]))',
    ].join('\n');
    const read = readTestCase(text, { testCaseType: 'web', resolver: built });
    expect(read.steps.map((s) => s.notes)).toEqual([
      [],
      ['Element "auth > Login > gone" not found!'],
      [],
      ['API fn "users > list" not found!'],
      [],
    ]);
  });
});

describe('command line', () => {
  it('checks a file into its model and rewrites it as the interface saves it', async () => {
    await put('test/a.web.tc.zelt', '>>summary: a\n\n--Open URL-- [[https://a.test]]\n-oops\n');
    const checked = await runSteps(['check', project, 'test/a.web.tc.zelt']);
    expect(checked.code).toBe(0);
    const model = JSON.parse(checked.output);
    expect(model.format).toBe('testCase');
    expect(
      model.testCase.steps.map((s: { number: number; syntaxKey?: string; notes: string[] }) => [
        s.number,
        s.syntaxKey,
        s.notes,
      ]),
    ).toEqual([
      [1, 'open_url', []],
      [2, undefined, ['Invalid Step!! Line should begin with -- OR __ OR :: OR #']],
    ]);
    const rewritten = await runSteps(['rewrite', project, join(project, 'test/a.web.tc.zelt')]);
    expect(rewritten.output).toMatch(/>>aiRequestId: \n\n\n--Open URL-- \[\[https:\/\/a.test\]\] \n-oops\n\n$/);
    const page = JSON.parse((await runSteps(['check', project, 'page/auth/Login.page.zelt'])).output);
    expect(page.page.functions[0].steps[0].notes).toEqual([]);
    expect((await runSteps(['lint', project, 'x'])).code).toBe(2);
  });
});
