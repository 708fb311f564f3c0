import { useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent, type UIEvent } from 'react';
import './datagrid.css';

export interface DataGridProps {
  /** Read out as the table's name. */
  label: string;
  columns: string[];
  /** One array of cell texts per row, as long as `columns`. */
  rows: string[][];
  /** A cell's edit was committed (Enter, Tab, leaving the field). */
  onChange?: (row: number, column: number, value: string) => void;
  /** A new empty row is wanted at `at` (0 = first). */
  onAddRow?: (at: number) => void;
  onDeleteRow?: (row: number) => void;
  /** A new column is wanted at `at`. */
  onAddColumn?: (at: number) => void;
  onDeleteColumn?: (column: number) => void;
  /** Pixels per row; rows are drawn only where they can be seen. */
  rowHeight?: number;
}

interface Cell {
  row: number;
  column: number;
}

interface Editing extends Cell {
  value: string;
}

// Rows drawn beyond the visible ones, so a fast scroll shows no gap.
const OVERSCAN = 8;
// Rows drawn before the grid knows its height (first paint, or a page without layout).
const DEFAULT_VISIBLE = 40;

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(high, value));

/**
 * An editable table driven from the keyboard: arrows, Home/End and PageUp/PageDown move the
 * active cell; Enter or F2 edits it (typing a character starts over with it), Enter commits and
 * moves down, Tab commits and moves across, Escape cancels. Ctrl+Enter adds a row below,
 * Ctrl+Delete deletes the active row. Only the rows in view are in the document.
 */
export function DataGrid({
  label,
  columns,
  rows,
  onChange,
  onAddRow,
  onDeleteRow,
  onAddColumn,
  onDeleteColumn,
  rowHeight = 26,
}: DataGridProps) {
  const id = useId();
  const viewport = useRef<HTMLDivElement>(null);
  const [active, setActive] = useState<Cell>({ row: 0, column: 0 });
  const [editing, setEditingState] = useState<Editing | null>(null);
  // The edit under way as the handlers see it: leaving the field after Enter or Escape must
  // neither commit twice nor commit what was cancelled.
  const edit = useRef<Editing | null>(null);
  const setEditing = (next: Editing | null) => {
    edit.current = next;
    setEditingState(next);
  };
  const [scrollTop, setScrollTop] = useState(0);
  const [height, setHeight] = useState(0);

  const rowCount = rows.length;
  const columnCount = columns.length;
  const editable = onChange !== undefined;

  // The active cell stays inside the table when rows or columns go.
  const current: Cell = {
    row: clamp(active.row, 0, Math.max(rowCount - 1, 0)),
    column: clamp(active.column, 0, Math.max(columnCount - 1, 0)),
  };

  useLayoutEffect(() => {
    const element = viewport.current;
    if (!element) return;
    setHeight(element.clientHeight);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setHeight(element.clientHeight));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // Keep the active row in view (below the sticky header).
  useEffect(() => {
    const element = viewport.current;
    if (!element || element.clientHeight === 0) return;
    const top = current.row * rowHeight;
    const visible = element.clientHeight - rowHeight;
    if (top < element.scrollTop) element.scrollTop = top;
    else if (top + rowHeight > element.scrollTop + visible) element.scrollTop = top + rowHeight - visible;
  }, [current.row, rowHeight]);

  const visibleRows = height > 0 ? Math.ceil(height / rowHeight) : DEFAULT_VISIBLE;
  const first = clamp(Math.floor(scrollTop / rowHeight) - OVERSCAN, 0, rowCount);
  const last = clamp(Math.floor(scrollTop / rowHeight) + visibleRows + OVERSCAN, 0, rowCount);
  // The active and the edited row are drawn even when scrolled away, so the active cell can be
  // read out and a field keeps its text.
  const drawn: number[] = [];
  for (let row = first; row < last; row++) drawn.push(row);
  for (const row of [current.row, editing?.row ?? -1]) {
    if (row >= 0 && row < rowCount && (row < first || row >= last) && !drawn.includes(row)) drawn.push(row);
  }

  const cellId = (row: number, column: number) => `${id}-${row}-${column}`;

  const focusGrid = () => viewport.current?.focus();

  const move = (row: number, column: number) =>
    setActive({ row: clamp(row, 0, rowCount - 1), column: clamp(column, 0, columnCount - 1) });

  const startEditing = (value?: string) => {
    if (!editable || rowCount === 0 || columnCount === 0) return;
    setEditing({ ...current, value: value ?? rows[current.row][current.column] ?? '' });
  };

  const commit = (then?: Cell) => {
    const done = edit.current;
    if (done) {
      setEditing(null);
      if (done.value !== (rows[done.row]?.[done.column] ?? '')) onChange?.(done.row, done.column, done.value);
    }
    if (then) move(then.row, then.column);
    focusGrid();
  };

  const cancel = () => {
    setEditing(null);
    focusGrid();
  };

  // Tab order runs along a row and on to the next one.
  const across = (cell: Cell, step: 1 | -1): Cell => {
    const index = clamp(cell.row * columnCount + cell.column + step, 0, rowCount * columnCount - 1);
    return { row: Math.floor(index / columnCount), column: index % columnCount };
  };

  const onGridKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (editing || rowCount === 0 || columnCount === 0) {
      if (event.key === 'Enter' && event.ctrlKey && onAddRow) {
        event.preventDefault();
        onAddRow(0);
      }
      return;
    }
    const page = Math.max(visibleRows - 1, 1);
    const { row, column } = current;
    const moves: Record<string, () => void> = {
      ArrowUp: () => move(row - 1, column),
      ArrowDown: () => move(row + 1, column),
      ArrowLeft: () => move(row, column - 1),
      ArrowRight: () => move(row, column + 1),
      PageUp: () => move(row - page, column),
      PageDown: () => move(row + page, column),
      Home: () => (event.ctrlKey ? move(0, 0) : move(row, 0)),
      End: () => (event.ctrlKey ? move(rowCount - 1, columnCount - 1) : move(row, columnCount - 1)),
      Tab: () => {
        const next = across(current, event.shiftKey ? -1 : 1);
        move(next.row, next.column);
      },
      F2: () => startEditing(),
      Enter: () => (event.ctrlKey ? onAddRow?.(row + 1) : startEditing()),
      Delete: () => (event.ctrlKey ? onDeleteRow?.(row) : editable && onChange?.(row, column, '')),
    };
    const action = moves[event.key];
    if (action) {
      // Tab leaves the grid from its first and last cells.
      const atEdge =
        event.key === 'Tab' &&
        (event.shiftKey ? row === 0 && column === 0 : row === rowCount - 1 && column === columnCount - 1);
      if (atEdge) return;
      event.preventDefault();
      action();
      return;
    }
    if (event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey) {
      event.preventDefault();
      startEditing(event.key);
    }
  };

  const onEditorKey = (event: KeyboardEvent<HTMLInputElement>) => {
    event.stopPropagation();
    if (!editing) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      cancel();
    } else if (event.key === 'Enter') {
      event.preventDefault();
      commit({ row: Math.min(editing.row + 1, rowCount - 1), column: editing.column });
    } else if (event.key === 'Tab') {
      event.preventDefault();
      commit(across(editing, event.shiftKey ? -1 : 1));
    }
  };

  const template = `44px repeat(${Math.max(columnCount, 1)}, minmax(120px, 1fr))${onAddColumn ? ' 32px' : ''}`;

  return (
    <div className="datagrid">
      <div
        ref={viewport}
        className="datagrid-viewport"
        role="grid"
        aria-label={label}
        aria-rowcount={rowCount + 1}
        aria-colcount={columnCount}
        aria-activedescendant={rowCount && columnCount ? cellId(current.row, current.column) : undefined}
        tabIndex={0}
        onKeyDown={onGridKey}
        onScroll={(event: UIEvent<HTMLDivElement>) => setScrollTop(event.currentTarget.scrollTop)}
      >
        <div
          className="datagrid-row datagrid-header"
          role="row"
          aria-rowindex={1}
          style={{ gridTemplateColumns: template }}
        >
          <span className="datagrid-corner" role="columnheader" aria-label="Row" />
          {columns.map((name, column) => (
            <span key={column} className="datagrid-column" role="columnheader" aria-colindex={column + 1}>
              <span className="datagrid-column-name">{name}</span>
              {onDeleteColumn && (
                <button
                  type="button"
                  className="datagrid-icon"
                  tabIndex={-1}
                  aria-label={`Delete column ${name}`}
                  title={`Delete column ${name}`}
                  onClick={() => onDeleteColumn(column)}
                >
                  ×
                </button>
              )}
            </span>
          ))}
          {onAddColumn && (
            <button
              type="button"
              className="datagrid-icon"
              tabIndex={-1}
              aria-label="Add column"
              title="Add column"
              onClick={() => onAddColumn(columnCount)}
            >
              +
            </button>
          )}
        </div>
        <div className="datagrid-body" style={{ height: rowCount * rowHeight }}>
          {drawn.map((row) => (
            <div
              key={row}
              className="datagrid-row"
              role="row"
              aria-rowindex={row + 2}
              style={{ gridTemplateColumns: template, top: row * rowHeight, height: rowHeight }}
            >
              <span className="datagrid-row-head" role="rowheader">
                {row + 1}
                {onDeleteRow && (
                  <button
                    type="button"
                    className="datagrid-icon"
                    tabIndex={-1}
                    aria-label={`Delete row ${row + 1}`}
                    title={`Delete row ${row + 1}`}
                    onClick={() => onDeleteRow(row)}
                  >
                    ×
                  </button>
                )}
              </span>
              {columns.map((_, column) => {
                const isActive = row === current.row && column === current.column;
                const isEditing = editing?.row === row && editing.column === column;
                return (
                  <span
                    key={column}
                    id={cellId(row, column)}
                    role="gridcell"
                    aria-colindex={column + 1}
                    aria-selected={isActive}
                    className={`datagrid-cell${isActive ? ' active' : ''}`}
                    onMouseDown={() => {
                      if (!isEditing) commit({ row, column });
                    }}
                    onDoubleClick={() => {
                      setActive({ row, column });
                      if (editable) setEditing({ row, column, value: rows[row][column] ?? '' });
                    }}
                  >
                    {isEditing ? (
                      <input
                        className="datagrid-editor"
                        aria-label={`${columns[column]}, row ${row + 1}`}
                        autoFocus
                        value={editing.value}
                        onChange={(event) => setEditing({ ...editing, value: event.target.value })}
                        onKeyDown={onEditorKey}
                        onBlur={() => commit()}
                      />
                    ) : (
                      rows[row][column]
                    )}
                  </span>
                );
              })}
            </div>
          ))}
        </div>
      </div>
      {onAddRow && (
        <button type="button" className="datagrid-add-row" onClick={() => onAddRow(rowCount)}>
          + Add row
        </button>
      )}
    </div>
  );
}
