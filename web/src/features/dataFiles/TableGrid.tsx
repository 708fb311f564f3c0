// A table of texts to edit in place: the shared data grid for the cells (keyboard-driven, rows
// and columns added and deleted there), with the column names editable above it.
import type { DataTable } from '../../formats/data';
import { DataGrid } from '../../ui';

function freeColumnName(columns: string[]): string {
  let n = columns.length + 1;
  while (columns.includes(`column${n}`)) n += 1;
  return `column${n}`;
}

export function TableGrid({
  table,
  onChange,
  label,
}: {
  table: DataTable;
  onChange: (table: DataTable, key?: string) => void;
  label: string;
}) {
  const { columns, rows } = table;
  const insert = <T,>(list: T[], at: number, item: T) => [...list.slice(0, at), item, ...list.slice(at)];
  return (
    <div className="table-grid">
      {columns.length > 0 && (
        <div className="column-names" role="group" aria-label={`${label}: column names`}>
          <span className="column-names-label">Names</span>
          {columns.map((column, at) => (
            <input
              key={at}
              aria-label={`Column ${at + 1} name`}
              value={column}
              onChange={(event) =>
                onChange(
                  { columns: columns.map((entry, index) => (index === at ? event.target.value : entry)), rows },
                  `column:${at}`,
                )
              }
            />
          ))}
        </div>
      )}
      <DataGrid
        label={label}
        columns={columns}
        rows={rows}
        onChange={(row, column, value) =>
          onChange({
            columns,
            rows: rows.map((cells, index) =>
              index === row ? cells.map((cell, at) => (at === column ? value : cell)) : cells,
            ),
          })
        }
        onAddRow={(at) =>
          onChange({
            columns,
            rows: insert(
              rows,
              at,
              columns.map(() => ''),
            ),
          })
        }
        onDeleteRow={(row) => onChange({ columns, rows: rows.filter((_, at) => at !== row) })}
        onAddColumn={(at) =>
          onChange({
            columns: insert(columns, at, freeColumnName(columns)),
            rows: rows.map((cells) => insert(cells, at, '')),
          })
        }
        onDeleteColumn={(column) =>
          onChange({
            columns: columns.filter((_, at) => at !== column),
            rows: rows.map((cells) => cells.filter((_, at) => at !== column)),
          })
        }
      />
      <p className="muted grid-hint">
        {rows.length} row(s), {columns.length} column(s). Enter edits a cell and moves down; Ctrl+Enter adds a row.
      </p>
    </div>
  );
}
