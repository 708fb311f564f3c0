import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MockTransport } from '../../shell/mockTransport';
import { setTransport } from '../../shell/transport';
import { Login, SIGN_IN_TIMED_OUT } from './Login';

function renderLogin(waitLimitMs = 1000, onSignIn?: () => void) {
  const mock = new MockTransport({ authenticate: () => null });
  setTransport(mock);
  render(
    <Login
      connectionError={false}
      onRetry={() => undefined}
      showInstructions={false}
      onHideInstructions={() => undefined}
      onSignIn={onSignIn}
      waitLimitMs={waitLimitMs}
    />,
  );
  return mock;
}

async function startSignIn() {
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
  });
  expect(screen.getByRole('button', { name: 'Waiting for the browser…' })).toHaveProperty('disabled', true);
}

describe('the sign-in wait', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it('can be cancelled, and a later sign-in opens the page again', async () => {
    const mock = renderLogin();
    await startSignIn();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByText('Waiting for the browser…')).toBeNull();
    await startSignIn();
    expect(mock.callsOf('authenticate')).toHaveLength(2);
  });

  it('retries while waiting, telling of each request to sign in', async () => {
    const onSignIn = vi.fn();
    const mock = renderLogin(1000, onSignIn);
    await startSignIn();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Open the sign-in page again' })));
    expect(mock.callsOf('authenticate')).toHaveLength(2);
    expect(onSignIn).toHaveBeenCalledTimes(2);
    expect(screen.getByRole('button', { name: 'Waiting for the browser…' })).toBeTruthy();
  });

  it('ends after the time limit with a clear message, and a retry restarts the clock', async () => {
    vi.useFakeTimers();
    renderLogin(1000);
    await startSignIn();
    act(() => {
      vi.advanceTimersByTime(600);
    });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Open the sign-in page again' })));
    act(() => {
      vi.advanceTimersByTime(600);
    });
    expect(screen.getByRole('button', { name: 'Waiting for the browser…' })).toBeTruthy();
    act(() => {
      vi.advanceTimersByTime(500);
    });
    expect(screen.getByRole('alert').textContent).toBe(SIGN_IN_TIMED_OUT);
    expect(screen.getByRole('button', { name: 'Sign in' })).toHaveProperty('disabled', false);
  });
});
