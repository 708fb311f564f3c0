import { describe, expect, it } from 'vitest';
import { readStepLine, writeStepLine, type ReadContext, type Step } from '../../formats/steps';
import { parameterCandidates, planNewFunction, type StepLike } from '../graph';
import { functionLoader, pageLocalBody, qualifiedBody, withNewFunction } from './extractSteps';

const context: ReadContext = { testCaseType: 'web' };
const step = (line: string) => readStepLine(line, context);
const line = (s: StepLike) => writeStepLine(s as Step).trim();

const PAGE =
  '>>summary: Login\n\n==user;CSS;#user;Input;[];[];[];;==\n\n\n' +
  '^^signIn(name:text)\n\t--Input value-- ::name:: --into-- {{user}} \n\t__submit__ \n^^\n\n' +
  '^^submit()\n\t--Click on-- {{user}} \n^^\n';

describe('page function bodies as a test case writes them', () => {
  it.each([
    ['--Click on-- {{user}}', '--Click on-- {{auth > Login > user}}'],
    ['--Click on-- {{other > x}}', '--Click on-- {{other > x}}'],
    ['--Input value-- ::name:: --into-- {{user}}', '--Input value-- ::name:: --into-- {{auth > Login > user}}'],
    ['__submit__', '__auth > Login > submit__'],
    ['__elsewhere__', '__elsewhere__'],
    ['# a comment {{user}}', '# a comment {{user}}'],
  ])('%s reads as %s', (body, whole) => {
    const [qualified] = qualifiedBody([step(body)], 'auth > Login', new Set(['submit']));
    expect(line(qualified)).toBe(whole);
    expect(line(pageLocalBody([qualified], 'auth > Login')[0])).toBe(
      body.startsWith('__') || body.startsWith('#') ? whole : body,
    );
  });
});

describe('the extract dialog on page files', () => {
  const io = (files: Record<string, string>) => ({
    read: async (path: string) => {
      if (!(path in files)) throw new Error(`${path}: not found`);
      return files[path];
    },
    write: async (path: string, text: string) => void (files[path] = text),
  });

  it('loads a function with the page name in front of its own names, reading the page once', async () => {
    let reads = 0;
    const files = io({ '/p/page/Login.page.zelt': PAGE });
    const counted = { ...files, read: (path: string) => (reads++, files.read(path)) };
    const index = {
      findFunction: () => ({ file: 'page/Login.page.zelt' }),
      hasElement: () => true,
      hasApi: () => true,
    } as never;
    const load = functionLoader('/p', index, 'web', counted);
    const fn = await load('Login > signIn');
    expect(fn?.params).toEqual([{ name: 'name', type: 'text' }]);
    expect(fn?.steps.map(line)).toEqual(['--Input value-- ::name:: --into-- {{Login > user}}', '__Login > submit__']);
    expect(await load('Login > missing', '/p/page/Login.page.zelt')).toBeNull();
    expect(await load('bare')).toBeNull();
    expect(reads).toBe(1);
  });

  it('writes a new function into its page with its own element names bare, and refuses a name taken', () => {
    const steps = [step('--Input value-- [[ann]] --into-- {{Login > user}}'), step('--Click on-- {{Login > user}}')];
    const candidates = parameterCandidates(steps, () => 'user name');
    const page = { qualifiedName: 'Login', path: '/p/page/Login.page.zelt' };
    const text = withNewFunction(PAGE, page, planNewFunction(steps, 'Log in', 'Login', candidates), 'web');
    expect(text.slice(text.indexOf('^^Log in'))).toBe(
      '^^Log in(userName:text)\n\t--Input value-- ::userName:: --into-- {{user}} \n\t--Click on-- {{user}} \n\n^^\n',
    );
    expect(text.indexOf('^^signIn(name:text)')).toBeLessThan(text.indexOf('^^submit()'));
    expect(text).toContain('==user;CSS;#user;Input;[];[];[];;==');
    expect(() => withNewFunction(PAGE, page, planNewFunction(steps, 'submit', 'Login', []), 'web')).toThrow(
      'Login has a function named "submit" already',
    );
  });
});
