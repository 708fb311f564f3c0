// "Feedback" in the title bar: a short text sent to the product's web service.
import { useState } from 'react';
import { errorText } from '../../backend/errors';
import { Modal, notify } from '../../ui';

export function FeedbackButton({ send }: { send: (feedback: string) => Promise<void> }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button onClick={() => setOpen(true)} title="Send feedback to the Kestrafin team">
        Feedback
      </button>
      {open && <FeedbackDialog send={send} onClose={() => setOpen(false)} />}
    </>
  );
}

function FeedbackDialog({ send, onClose }: { send: (feedback: string) => Promise<void>; onClose: () => void }) {
  const [text, setText] = useState('');
  const [error, setError] = useState('');
  const [sending, setSending] = useState(false);
  const submit = async () => {
    if (text.trim() === '') return setError('Write your feedback first.');
    setSending(true);
    setError('');
    try {
      await send(text.trim());
      notify('Thank you — your feedback was sent.', 'info');
      onClose();
    } catch (failure) {
      setError(errorText(failure));
      setSending(false);
    }
  };
  return (
    <Modal title="Send feedback" onClose={onClose}>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <label>
          What works, what does not, what you miss
          <textarea name="feedback" rows={6} value={text} onChange={(e) => setText(e.target.value)} />
        </label>
        {error && (
          <p className="error" role="alert">
            {error}
          </p>
        )}
        <footer>
          <button type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="primary" disabled={sending}>
            {sending ? 'Sending…' : 'Send'}
          </button>
        </footer>
      </form>
    </Modal>
  );
}
