// Storage states while recording in a browser: save the browser's cookies and local storage as a
// storage state of the project, or load one of the project's states into the browser.
import { useEffect, useState } from 'react';
import { useRecorder } from './store';

export function StorageStates({ projectFolder, saved }: { projectFolder: string; saved: readonly string[] }) {
  const actions = useRecorder((state) => state);
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const [states, setStates] = useState<string[]>([]);
  const [chosen, setChosen] = useState('');
  const { listStorageStates } = actions;
  const savedCount = saved.length;
  useEffect(() => {
    let live = true;
    void listStorageStates(projectFolder)
      .then((found) => live && setStates(found))
      .catch(() => live && setStates([]));
    return () => {
      live = false;
    };
  }, [listStorageStates, projectFolder, savedCount]);

  const save = async () => {
    setBusy(true);
    await actions.saveStorageState(name.trim() || 'storage-state');
    setBusy(false);
  };

  return (
    <div className="recorder-storage" role="group" aria-label="Storage states">
      <form
        className="recorder-storage-save"
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <label>
          Storage state
          <input
            name="storageStateName"
            value={name}
            placeholder="storage-state"
            onChange={(event) => setName(event.target.value)}
          />
        </label>
        <button type="submit" className="storage-save" disabled={busy}>
          {busy ? 'Saving…' : 'Save storage state'}
        </button>
      </form>
      {states.length > 0 && (
        <form
          className="recorder-storage-load"
          onSubmit={(event) => {
            event.preventDefault();
            if (chosen) void actions.loadStorageState(chosen);
          }}
        >
          <select aria-label="Storage state to load" value={chosen} onChange={(event) => setChosen(event.target.value)}>
            <option value="">Choose a storage state…</option>
            {states.map((state) => (
              <option key={state} value={state}>
                {state}
              </option>
            ))}
          </select>
          <button type="submit" className="storage-load" disabled={!chosen}>
            Load into the browser
          </button>
        </form>
      )}
      {saved.length > 0 && (
        <p className="recorder-storage-saved" role="status">
          Saved {saved.join(', ')}
        </p>
      )}
    </div>
  );
}
