// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CandidateFunction, CandidateQuery } from '../../../backend/graph';
import { ExtractDialog } from './ExtractDialog';
import { callStep, type FunctionLike, type StepLike } from './proposals';
import { click, el, input, text } from './steps.testdata';

afterEach(cleanup);

const SIGN_IN = 'login > LoginPage > Sign in';
const signIn: FunctionLike = {
  params: [{ name: 'user', type: 'string' }],
  steps: [input({ type: 'text', value: 'user', isVariable: true }, el('User')), click(el('Sign in'))],
};
const selection = [input(text('ann'), el('User')), click(el('Sign in'))];
const found = (funcName: string): CandidateFunction => ({
  startIdx: 1,
  endIdx: 3,
  funcName,
  filepath: '/p/page/login/LoginPage.page.zelt',
  dependencies: [],
});
const page = { qualifiedName: 'login > LoginPage', path: '/p/page/login/LoginPage.page.zelt' };

function open(overrides: Partial<Parameters<typeof ExtractDialog<StepLike>>[0]> = {}) {
  const events: string[] = [];
  const queries: CandidateQuery[] = [];
  const onReplace = vi.fn();
  const saveFunction = vi.fn(async () => undefined);
  render(
    <ExtractDialog
      selection={selection}
      testCaseType="web"
      search={async (q) => {
        queries.push(q);
        return [found(SIGN_IN), found('login > LoginPage > Other')];
      }}
      loadFunction={async (name) =>
        name === SIGN_IN ? signIn : { params: [], steps: [click(el('Elsewhere')), click(el('Sign in'))] }
      }
      pages={[page]}
      placeholder={() => 'value'}
      saveFunction={saveFunction}
      onReplace={onReplace}
      onClose={() => undefined}
      analytics={{ track: (event) => events.push(event) }}
      {...overrides}
    />,
  );
  return { events, queries, onReplace, saveFunction };
}

describe('extract dialog', () => {
  it('asks for candidates by syntax key, offers only the proposals that fit, and replaces the steps with the call', async () => {
    const { events, queries, onReplace } = open();
    await screen.findByText(SIGN_IN);
    expect(events).toEqual(['extract_function_clicked']);
    expect(queries[0].testSteps).toEqual(['input_value', 'click_on_element']);
    expect(queries[0].pages).toBeUndefined();
    expect(queries[0].syntaxPatterns).toMatchObject({ function: '^__.*__.*(.* )*$', comments: '^#.*$' });
    expect(Object.keys(queries[0].syntaxPatterns)).toContain('open_url');
    expect(screen.getByText('1 proposals do not fit')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Replace with calls' }));
    expect(onReplace).toHaveBeenCalledWith([callStep(SIGN_IN, [text('ann')])]);
  });

  it('saves the selection as a new function and shows a refused save', async () => {
    const { events, onReplace, saveFunction } = open();
    fireEvent.click(screen.getByRole('tab', { name: 'Save as new function' }));
    fireEvent.change(screen.getByPlaceholderText('Sign in'), { target: { value: 'Log in' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save function' }));
    await waitFor(() =>
      expect(onReplace).toHaveBeenCalledWith([callStep('login > LoginPage > Log in', [text('ann')])]),
    );
    expect(saveFunction.mock.calls[0]).toMatchObject([
      page,
      { fn: { name: 'Log in', params: [{ name: 'value', type: 'text' }] } },
    ]);
    expect(events).toEqual(['extract_function_clicked', 'save_functions_in_extract_modal_clicked']);

    cleanup();
    const refused = open({ saveFunction: async () => Promise.reject(new Error('permission denied')) });
    fireEvent.click(screen.getByRole('tab', { name: 'Save as new function' }));
    fireEvent.change(screen.getByPlaceholderText('Sign in'), { target: { value: 'Log in' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save function' }));
    await screen.findByText('Could not save the function: permission denied');
    expect(refused.onReplace).not.toHaveBeenCalled();
  });
});
