import { useState } from 'react';
import { authenticate } from '../../backend/account';
import { errorText } from '../../backend/errors';

export function Login({
  connectionError,
  onRetry,
  showInstructions,
  onHideInstructions,
}: {
  connectionError: boolean;
  onRetry: () => void;
  showInstructions: boolean;
  onHideInstructions: () => void;
}) {
  const [waiting, setWaiting] = useState(false);
  const [error, setError] = useState('');

  async function signIn() {
    setError('');
    setWaiting(true);
    try {
      // The back end opens the browser and answers through `login_complete`.
      await authenticate();
    } catch (failure) {
      setWaiting(false);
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
        {waiting && <p className="muted">Finish signing in in your browser; this window continues by itself.</p>}
        {error && <p className="error">{error}</p>}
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
