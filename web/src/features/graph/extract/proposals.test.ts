import { describe, expect, it } from 'vitest';
import type { CandidateFunction } from '../../../backend/graph';
import { planNewFunction, parameterCandidates, functionNameProblem } from './newFunction';
import {
  callStep,
  checkProposal,
  defaultChoice,
  replaceRuns,
  searchableSteps,
  toggleChoice,
  type CheckedProposal,
  type FunctionLike,
} from './proposals';

import { click, comment, el, input, open, param, text, url } from './steps.testdata';

const SIGN_IN = 'login > LoginPage > Sign in';
const VISIT = 'login > LoginPage > Visit and sign in';
const FUNCTIONS: Record<string, FunctionLike> = {
  [SIGN_IN]: {
    params: [
      { name: 'user', type: 'string' },
      { name: 'password', type: 'string' },
    ],
    steps: [input(param('user'), el('User')), input(param('password'), el('Password')), click(el('Sign in'))],
  },
  [VISIT]: {
    params: [{ name: 'who', type: 'string' }],
    steps: [open(url('https://shop.test')), comment('then sign in'), callStep(SIGN_IN, [param('who'), text('secret')])],
  },
  'loop > A > a': { params: [], steps: [callStep('loop > A > a', [])] },
};
const load = async (name: string) => FUNCTIONS[name] ?? null;

const proposal = (funcName: string, startIdx: number, endIdx: number): CandidateFunction => ({
  startIdx,
  endIdx,
  funcName,
  filepath: '/p/page/login/LoginPage.page.zelt',
  dependencies: [],
});

const selection = [
  open(url('https://shop.test')),
  input(text('ann'), el('User')),
  input(text('secret'), el('Password')),
  click(el('Sign in')),
];

describe('proposal checks against the full steps', () => {
  it('accepts a matching run and reads the arguments off the steps, through nested calls', async () => {
    const direct = await checkProposal(proposal(SIGN_IN, 2, 5), selection, load);
    expect(direct).toMatchObject({ ok: true, checked: { start: 1, end: 4, args: [text('ann'), text('secret')] } });
    const nested = await checkProposal(proposal(VISIT, 1, 5), selection, load);
    expect(nested).toMatchObject({ ok: true, checked: { start: 0, end: 4, args: [text('ann')] } });
  });

  it.each([
    [
      'another fixed value',
      [
        open(url('https://shop.test')),
        input(text('ann'), el('User')),
        input(text('other'), el('Password')),
        click(el('Sign in')),
      ],
      VISIT,
      1,
      5,
      /step 3 has another value/,
    ],
    [
      'another element',
      [input(text('a'), el('Login')), input(text('b'), el('Password')), click(el('Sign in'))],
      SIGN_IN,
      1,
      4,
      /step 1 has another value/,
    ],
    [
      'a parameter given two values',
      [input(text('a'), el('User')), input(text('b'), el('Password')), click(el('Sign in'))],
      'twice',
      1,
      4,
      /parameter v another value/,
    ],
    ['a run of another length', selection.slice(1, 3), SIGN_IN, 1, 3, /3 steps, the run 2/],
    ['a run outside the selection', selection, SIGN_IN, 3, 7, /outside/],
    ['a function not found', selection, 'gone > x', 1, 2, /not found/],
    ['a call that loops', selection, 'loop > A > a', 1, 2, /calls itself/],
  ])('refuses %s', async (_name, steps, fn, start, end, reason) => {
    const twice: FunctionLike = {
      params: [{ name: 'v', type: 'string' }],
      steps: [input(param('v'), el('User')), input(param('v'), el('Password')), click(el('Sign in'))],
    };
    const loader = async (name: string) => (name === 'twice' ? twice : load(name));
    const result = await checkProposal(proposal(fn, start, end), steps, loader);
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.reason).toMatch(reason);
  });
});

describe('choosing among overlapping proposals and replacing', () => {
  const checked = (start: number, end: number, name: string): CheckedProposal => ({
    proposal: proposal(name, start + 1, end + 1),
    start,
    end,
    args: [text(name)],
    paramNames: ['x'],
  });
  const list = [checked(0, 4, 'whole'), checked(1, 4, 'tail'), checked(0, 1, 'head'), checked(2, 3, 'middle')];

  it('chooses the longest first, and choosing one drops those it overlaps', () => {
    expect([...defaultChoice(list)]).toEqual([0]);
    expect([...toggleChoice(list, new Set([0]), 1)]).toEqual([1]);
    expect([...toggleChoice(list, new Set([1]), 2)].sort()).toEqual([1, 2]);
    expect([...toggleChoice(list, new Set([1, 2]), 3)].sort()).toEqual([2, 3]);
    expect([...toggleChoice(list, new Set([2, 3]), 3)]).toEqual([2]);
  });

  it('replaces each chosen run by one call and keeps the rest, comments of a replaced run going with it', () => {
    const steps = [
      selection[0],
      comment('log in'),
      selection[1],
      comment('inside'),
      selection[2],
      selection[3],
      comment('after'),
    ];
    expect(searchableSteps(steps)).toHaveLength(4);
    const out = replaceRuns(steps, [checked(1, 4, SIGN_IN)]);
    expect(out).toEqual([selection[0], comment('log in'), callStep(SIGN_IN, [text(SIGN_IN)]), comment('after')]);
    expect(replaceRuns(steps, [checked(2, 3, 'm'), checked(0, 1, 'h')]).map((s) => s.parts[0].value)).toEqual([
      'h',
      'log in',
      'Input value',
      'inside',
      'm',
      'Click on',
      'after',
    ]);
  });
});

describe('saving a selection as a new function', () => {
  it('turns the chosen values into parameters and the selection into a call passing them', () => {
    const steps = selection.slice(1);
    const names: Record<string, string> = { 'input_value:1': 'value' };
    const candidates = parameterCandidates(steps, (key, part) => names[`${key}:${part}`]);
    expect(candidates.map((c) => [c.name, c.value])).toEqual([
      ['value', 'ann'],
      ['value2', 'secret'],
    ]);
    const plan = planNewFunction(steps, 'Sign in', 'login > LoginPage', candidates);
    expect(plan.problems).toEqual([]);
    expect(plan.fn.params).toEqual([
      { name: 'value', type: 'text' },
      { name: 'value2', type: 'text' },
    ]);
    expect(plan.fn.steps[0].parts[1]).toEqual(param('value'));
    expect(plan.fn.steps[2]).toEqual(steps[2]);
    expect(plan.call).toEqual(callStep(SIGN_IN, [text('ann'), text('secret')]));
  });

  it.each([
    ['', 'The function needs a name'],
    ['a > b', 'cannot hold'],
    ['do__it', 'cannot hold'],
    ['Sign in', null],
  ])('function name %j', (name, problem) => {
    const found = functionNameProblem(name);
    if (problem === null) expect(found).toBeNull();
    else expect(found).toContain(problem);
  });

  it('refuses parameter names that cannot be written or are used twice', () => {
    const steps = selection.slice(1, 3);
    const [a, b] = parameterCandidates(steps, () => 'value');
    expect(planNewFunction(steps, 'x', 'p', [{ ...a, name: '1st' }, b]).problems).toEqual([
      '"1st" is not a valid parameter name',
    ]);
    expect(planNewFunction(steps, 'x', 'p', [a, { ...b, name: a.name }]).problems).toEqual([
      'The parameter name "value" is used twice',
    ]);
  });
});
