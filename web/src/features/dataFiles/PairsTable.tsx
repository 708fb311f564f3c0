// Name/value rows (environment variables, query parameters), edited in place.
import type { ReactNode } from 'react';

export interface Pair {
  name: string;
  value: string;
}

export function PairsTable<P extends Pair>({
  pairs,
  onChange,
  label,
  make,
  valueCell,
  nameLabel = 'Name',
  valueLabel = 'Value',
}: {
  pairs: P[];
  onChange: (pairs: P[], key?: string) => void;
  label: string;
  make: () => P;
  valueCell?: (pair: P, index: number, set: (value: string) => void) => ReactNode;
  nameLabel?: string;
  valueLabel?: string;
}) {
  const set = (index: number, change: Partial<Pair>, key: string) =>
    onChange(
      pairs.map((pair, at) => (at === index ? { ...pair, ...change } : pair)),
      `${key}:${index}`,
    );
  return (
    <table className="grid pairs" aria-label={label}>
      <thead>
        <tr>
          <th>{nameLabel}</th>
          <th>{valueLabel}</th>
          <th className="grid-tools">
            <button onClick={() => onChange([...pairs, make()])}>+ Add</button>
          </th>
        </tr>
      </thead>
      <tbody>
        {pairs.map((pair, index) => (
          <tr key={index}>
            <td>
              <input
                aria-label={`${nameLabel} ${index + 1}`}
                value={pair.name}
                onChange={(event) => set(index, { name: event.target.value }, 'name')}
              />
            </td>
            <td>
              {valueCell ? (
                valueCell(pair, index, (value) => set(index, { value }, 'value'))
              ) : (
                <input
                  aria-label={`${valueLabel} of ${pair.name || `row ${index + 1}`}`}
                  value={pair.value}
                  onChange={(event) => set(index, { value: event.target.value }, 'value')}
                />
              )}
            </td>
            <td className="grid-tools">
              <button
                className="icon"
                title={`Remove ${pair.name || `row ${index + 1}`}`}
                onClick={() => onChange(pairs.filter((_, at) => at !== index))}
              >
                ×
              </button>
            </td>
          </tr>
        ))}
        {pairs.length === 0 && (
          <tr>
            <td colSpan={3} className="muted">
              None yet
            </td>
          </tr>
        )}
      </tbody>
    </table>
  );
}
