// One import action at a time: busy while it runs, its failure shown as text.
import { useState } from 'react';
import { errorText } from '../../backend/errors';

export function useAction(describe: (failure: unknown) => string = errorText) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [status, setStatus] = useState('');
  const run = async (action: () => Promise<void>) => {
    setBusy(true);
    setError('');
    try {
      await action();
    } catch (failure) {
      setError(describe(failure));
      setStatus('');
    } finally {
      setBusy(false);
    }
  };
  return { busy, error, status, setStatus, setError, run };
}
