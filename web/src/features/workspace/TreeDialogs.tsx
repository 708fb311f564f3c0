// The questions the section trees ask: the name (and type) of a new file or folder, and
// whether an entry is to be deleted.
import { useState } from 'react';
import { errorText } from '../../backend/errors';
import { FILE_TYPES } from '../../formats/fileTypes';
import { Modal } from '../../ui';

/**
 * Asks for a name (and a type when `types` is given); `onCreate` answers the reason when the
 * name cannot be taken, shown beside the field, or undefined when it was created.
 */
export function NewEntryDialog({
  title,
  where,
  types,
  onCreate,
  onClose,
}: {
  title: string;
  /** Where the entry goes, as the user knows it ("test/checkout"). */
  where: string;
  types?: string[];
  onCreate: (name: string, type: string) => Promise<string | undefined>;
  onClose: () => void;
}) {
  const [type, setType] = useState(types?.[0] ?? '');
  const [name, setName] = useState('');
  const [problem, setProblem] = useState('');
  const [busy, setBusy] = useState(false);

  const submit = async () => {
    setBusy(true);
    try {
      const refused = await onCreate(name, type);
      if (refused) setProblem(refused);
      else onClose();
    } catch (error) {
      setProblem(errorText(error));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal title={title} onClose={onClose} className="new-entry-dialog">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        {types && types.length > 1 && (
          <label>
            Type
            <select value={type} onChange={(event) => setType(event.target.value)}>
              {types.map((entry) => (
                <option key={entry} value={entry}>
                  {FILE_TYPES[entry].label}
                </option>
              ))}
            </select>
          </label>
        )}
        <label>
          Name
          <input
            name="entry-name"
            value={name}
            onChange={(event) => {
              setName(event.target.value);
              setProblem('');
            }}
            aria-invalid={problem ? true : undefined}
            aria-describedby={problem ? 'new-entry-problem' : undefined}
            autoFocus
          />
        </label>
        <p className="muted">
          In “{where}”{type && FILE_TYPES[type] ? `, ending in ${FILE_TYPES[type].suffix}` : ''}.
        </p>
        {problem && (
          <p className="error" id="new-entry-problem" role="alert">
            {problem}
          </p>
        )}
        <footer>
          <button type="button" onClick={onClose}>
            Cancel
          </button>
          <button className="primary" type="submit" disabled={busy}>
            Create
          </button>
        </footer>
      </form>
    </Modal>
  );
}

export function ConfirmDelete({
  name,
  detail,
  onDelete,
  onClose,
}: {
  name: string;
  detail: string;
  onDelete: () => void;
  onClose: () => void;
}) {
  return (
    <Modal title={`Delete ${name}?`} onClose={onClose} className="confirm-delete-dialog">
      <p>{detail}</p>
      <footer>
        <button type="button" onClick={onClose}>
          Cancel
        </button>
        <button
          type="button"
          className="danger"
          onClick={() => {
            onClose();
            onDelete();
          }}
        >
          Delete
        </button>
      </footer>
    </Modal>
  );
}
