import { useEffect, useRef, useState } from 'react';
import { authenticate } from '../../backend/account';
import { errorText } from '../../backend/errors';

/** How long the window waits for the browser to come back from the sign-in page. */
export const SIGN_IN_WAIT_MS = 5 * 60 * 1000;

export const SIGN_IN_TIMED_OUT =
  'The sign-in was not finished in the browser in time. Sign in again to open the sign-in page anew.';

export function Login({
  connectionError,
  onRetry,
  showInstructions,
  onHideInstructions,
  onSignIn,
  waitLimitMs = SIGN_IN_WAIT_MS,
}: {
  connectionError: boolean;
  onRetry: () => void;
  showInstructions: boolean;
  onHideInstructions: () => void;
  /** Told of every request to open the sign-in page (usage tracking). */
  onSignIn?: () => void;
  waitLimitMs?: number;
}) {
  const [waiting, setWaiting] = useState(false);
  const [error, setError] = useState('');
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  function stopWaiting() {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    setWaiting(false);
  }

  useEffect(() => () => stopWaiting(), []);
  // A service that cannot be reached ends the wait: the screen says so and offers a retry.
  useEffect(() => {
    if (connectionError) stopWaiting();
  }, [connectionError]);

  async function signIn() {
    onSignIn?.();
    stopWaiting();
    setError('');
    setWaiting(true);
    timer.current = setTimeout(() => {
      stopWaiting();
      setError(SIGN_IN_TIMED_OUT);
    }, waitLimitMs);
    try {
      // The back end opens the browser and answers through `login_complete`.
      await authenticate();
    } catch (failure) {
      stopWaiting();
      setError(errorText(failure));
    }
  }

  return (
    <main className="screen login" data-screen="login">
      <div className="card">
        <h1>Kestrafin</h1>
        <p className="muted">Sign in to write, record and run your tests.</p>
        {connectionError && (
          <p className="error">
            The Kestrafin service could not be reached. Check your connection.{' '}
            <button className="link" onClick={onRetry}>
              Try again
            </button>
          </p>
        )}
        <button className="primary" onClick={signIn} disabled={waiting} autoFocus>
          {waiting ? 'Waiting for the browser…' : 'Sign in'}
        </button>
        {waiting && (
          <>
            <p className="muted">Finish signing in in your browser; this window continues by itself.</p>
            <p>
              <button onClick={stopWaiting}>Cancel</button>{' '}
              <button className="link" onClick={() => void signIn()}>
                Open the sign-in page again
              </button>
            </p>
          </>
        )}
        {error && (
          <p className="error" role="alert">
            {error}
          </p>
        )}
        {showInstructions && (
          <div className="login-instructions">
            <ol>
              <li>Sign in opens the Kestrafin sign-in page in your browser.</li>
              <li>Sign in there with your Kestrafin account.</li>
              <li>When the browser says you are authorized, come back here: this window goes on by itself.</li>
            </ol>
            <button className="link" onClick={onHideInstructions}>
              Don't show this again
            </button>
          </div>
        )}
      </div>
    </main>
  );
}
