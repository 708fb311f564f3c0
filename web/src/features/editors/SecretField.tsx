// One sealed value: shown masked; "Reveal" opens it through the back end and shows it until
// "Hide"; a new value is sealed as soon as the field is left (or Enter), and only the sealed
// text goes back to the document. The plain text lives in this field's state alone.
import { useState } from 'react';
import { errorText } from '../../backend/errors';
import { openSecret, sealSecret } from '../../backend/secrets';

export function SecretField({
  sealed,
  onSealed,
  label,
}: {
  sealed: string;
  onSealed: (sealed: string) => void;
  label: string;
}) {
  /** The plain value while revealed or typed; null while masked and untouched. */
  const [plain, setPlain] = useState<string | null>(null);
  const [opened, setOpened] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const reveal = async () => {
    setBusy(true);
    setError('');
    try {
      const value = sealed === '' ? '' : await openSecret(sealed);
      setPlain(value);
      setOpened(value);
    } catch (failure) {
      setError(`Cannot reveal: ${errorText(failure)}`);
    } finally {
      setBusy(false);
    }
  };

  const hide = () => {
    setPlain(null);
    setOpened(null);
  };

  const commit = async () => {
    if (plain === null || plain === opened) return;
    setBusy(true);
    setError('');
    try {
      const next = plain === '' ? '' : await sealSecret(plain);
      // Masked again once sealed: the plain text shows only on an explicit reveal.
      setPlain(null);
      setOpened(null);
      onSealed(next);
    } catch (failure) {
      setError(`Not sealed: ${errorText(failure)}`);
    } finally {
      setBusy(false);
    }
  };

  const revealed = opened !== null;
  return (
    <span className="secret-field" data-sealed={sealed !== ''}>
      <input
        type={revealed ? 'text' : 'password'}
        aria-label={label}
        value={plain ?? ''}
        placeholder={sealed === '' ? 'not set' : '•••••••• (sealed)'}
        onChange={(event) => setPlain(event.target.value)}
        onBlur={() => void commit()}
        onKeyDown={(event) => {
          if (event.key === 'Enter') void commit();
        }}
        // Read-only, not disabled, while sealing: a disabled field drops the keyboard focus,
        // and the Ctrl+S that follows Enter would then reach no editor.
        readOnly={busy}
        aria-busy={busy}
        autoComplete="off"
      />
      <button
        className="icon secret-toggle"
        onClick={() => (revealed ? hide() : void reveal())}
        disabled={busy}
        title={revealed ? 'Hide the value' : 'Reveal the value'}
      >
        {revealed ? 'Hide' : 'Reveal'}
      </button>
      {error && (
        <span className="error" role="alert">
          {error}
        </span>
      )}
    </span>
  );
}
