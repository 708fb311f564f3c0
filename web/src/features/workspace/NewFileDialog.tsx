import { useState } from 'react';
import * as files from '../../backend/files';
import { FILE_TYPES, NAV_SECTIONS, firstFreeName } from '../../formats/fileTypes';
import { checkNewFileName } from '../../formats/fileNames';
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
  { type: 'TEST_DATA_GROUP', folder: 'test-data' },
  { type: 'CSV_DATA', folder: 'data-store' },
  { type: 'EXCEL_DATA', folder: 'data-store' },
  { type: 'DATABASE_QUERY', folder: 'data-store' },
  { type: 'DATABASE', folder: 'db-config' },
  { type: 'CONSTANTS', folder: 'global-data/constants' },
  { type: 'SECRETS', folder: 'global-data/secrets' },
  { type: 'HOOKS', folder: 'custom-functions/hooks' },
  { type: 'FUNCTION', folder: 'custom-functions/functions' },
  { type: 'FEATURE', folder: 'feature' },
  { type: 'WHITE_BOARD', folder: 'feature' },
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

  const suffix = FILE_TYPES[type].suffix;
  const check = checkNewFileName(name, suffix);
  // The rule shows beside the field as soon as something is typed; an empty name on Create.
  const problem = error || (name && !check.ok ? check.message : '');

  async function create() {
    if (!check.ok) return setError(check.message);
    try {
      const folder = `${projectPath.replace(/\/+$/, '')}/${choice.folder}`;
      await files.createFolder(folder);
      const path = await firstFreeName(folder, check.fileName, files.exists);
      await files.writeText(path, '');
      onCreated(path);
    } catch (failure) {
      console.error('new file:', failure);
      setError('The file could not be created. Check that the project folder can be written to.');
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
          <select
            value={type}
            onChange={(event) => {
              setType(event.target.value);
              setError('');
            }}
          >
            {NEW_FILE_CHOICES.map((entry) => (
              <option key={entry.type} value={entry.type}>
                {FILE_TYPES[entry.type].label}
              </option>
            ))}
          </select>
        </label>
        <label>
          Name
          <input
            name="file-name"
            value={name}
            onChange={(event) => {
              setName(event.target.value);
              setError('');
            }}
            aria-invalid={problem ? true : undefined}
            aria-describedby={problem ? 'new-file-problem' : undefined}
            autoFocus
          />
        </label>
        <p className="muted">
          Saved in “{choice.folder}” of the{' '}
          {NAV_SECTIONS.find((section) => section.types.includes(type))?.label ?? 'project'} section.
        </p>
        {problem && (
          <p className="error" id="new-file-problem" role="alert">
            {problem}
          </p>
        )}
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
