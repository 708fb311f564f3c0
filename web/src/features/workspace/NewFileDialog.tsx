import { useState } from 'react';
import * as files from '../../backend/files';
import { errorText } from '../../backend/errors';
import { FILE_TYPES, NAV_SECTIONS, firstFreeName } from '../../formats/fileTypes';
import { Modal } from '../../ui';

const NEW_FILE_CHOICES: { type: string; folder: string }[] = [
  { type: 'WEB_TEST_CASE', folder: 'test' },
  { type: 'API_TEST_CASE', folder: 'test' },
  { type: 'MOBILE_TEST_CASE', folder: 'test' },
  { type: 'PAGE', folder: 'page' },
  { type: 'COMPONENT', folder: 'page' },
  { type: 'APIS', folder: 'api' },
  { type: 'TEST_SUITE', folder: 'test-suite' },
  { type: 'RUN_PROFILE', folder: 'run-profile' },
  { type: 'TEST_DATA', folder: 'test-data' },
  { type: 'FEATURE', folder: 'feature' },
];

export function NewFileDialog({
  projectPath,
  onClose,
  onCreated,
}: {
  projectPath: string;
  onClose: () => void;
  onCreated: (path: string) => void;
}) {
  const [type, setType] = useState('WEB_TEST_CASE');
  const [name, setName] = useState('');
  const [error, setError] = useState('');
  const choice = NEW_FILE_CHOICES.find((entry) => entry.type === type)!;

  async function create() {
    const trimmed = name.trim();
    if (!trimmed || /[\\/]/.test(trimmed) || trimmed === '.' || trimmed === '..') {
      return setError('Enter a file name without folders.');
    }
    try {
      const folder = `${projectPath.replace(/\/+$/, '')}/${choice.folder}`;
      await files.createFolder(folder);
      const path = await firstFreeName(folder, `${trimmed}${FILE_TYPES[type].suffix}`, files.exists);
      await files.writeText(path, '');
      onCreated(path);
    } catch (failure) {
      setError(errorText(failure));
    }
  }

  return (
    <Modal title="New file" onClose={onClose} className="new-file-dialog">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void create();
        }}
      >
        <label>
          Type
          <select value={type} onChange={(event) => setType(event.target.value)}>
            {NEW_FILE_CHOICES.map((entry) => (
              <option key={entry.type} value={entry.type}>
                {FILE_TYPES[entry.type].label}
              </option>
            ))}
          </select>
        </label>
        <label>
          Name
          <input name="file-name" value={name} onChange={(event) => setName(event.target.value)} autoFocus />
        </label>
        <p className="muted">
          Saved in “{choice.folder}” of the{' '}
          {NAV_SECTIONS.find((section) => section.types.includes(type))?.label ?? 'project'} section.
        </p>
        {error && <p className="error">{error}</p>}
        <footer>
          <button type="button" onClick={onClose}>
            Cancel
          </button>
          <button className="primary" type="submit">
            Create
          </button>
        </footer>
      </form>
    </Modal>
  );
}
