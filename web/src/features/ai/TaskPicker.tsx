// The choice of what an AI dialog does, shared by the dialogs of this folder.
export function TaskPicker({
  label,
  tasks,
  value,
  onChange,
  disabled,
}: {
  label: string;
  tasks: readonly { id: string; label: string }[];
  value: string;
  onChange: (id: string) => void;
  disabled: boolean;
}) {
  return (
    <label>
      {label}
      <select value={value} onChange={(event) => onChange(event.target.value)} disabled={disabled}>
        {tasks.map((entry) => (
          <option key={entry.id} value={entry.id}>
            {entry.label}
          </option>
        ))}
      </select>
    </label>
  );
}
