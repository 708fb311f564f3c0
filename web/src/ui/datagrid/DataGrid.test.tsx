import { fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { DataGrid } from './DataGrid';

// A grid over its own rows, reporting every callback.
function Table({ initial, calls }: { initial: string[][]; calls: ReturnType<typeof vi.fn> }) {
  const [rows, setRows] = useState(initial);
  return (
    <DataGrid
      label="Users"
      columns={['name', 'password']}
      rows={rows}
      onChange={(row, column, value) => {
        calls('change', row, column, value);
        setRows((old) => old.map((r, i) => (i === row ? r.map((c, j) => (j === column ? value : c)) : r)));
      }}
      onAddRow={(at) => calls('addRow', at)}
      onDeleteRow={(row) => calls('deleteRow', row)}
      onAddColumn={(at) => calls('addColumn', at)}
      onDeleteColumn={(column) => calls('deleteColumn', column)}
    />
  );
}

const grid = () => screen.getByRole('grid', { name: 'Users' });
const activeText = () => document.getElementById(grid().getAttribute('aria-activedescendant') ?? '')?.textContent;
const press = (key: string, init: Record<string, unknown> = {}) =>
  fireEvent.keyDown(document.activeElement ?? grid(), { key, ...init });

describe('data grid', () => {
  const rows = [
    ['ann', 'a1'],
    ['bob', 'b2'],
    ['cy', 'c3'],
  ];

  it('moves the active cell with the keyboard and stops at the edges', () => {
    render(<Table initial={rows} calls={vi.fn()} />);
    grid().focus();
    expect(activeText()).toBe('ann');
    const moves: [string, Record<string, unknown>, string][] = [
      ['ArrowRight', {}, 'a1'],
      ['ArrowRight', {}, 'a1'],
      ['ArrowDown', {}, 'b2'],
      ['ArrowLeft', {}, 'bob'],
      ['ArrowUp', {}, 'ann'],
      ['ArrowUp', {}, 'ann'],
      ['End', { ctrlKey: true }, 'c3'],
      ['Home', {}, 'cy'],
      ['Tab', { shiftKey: true }, 'b2'],
      ['Tab', {}, 'cy'],
      ['PageUp', {}, 'ann'],
    ];
    for (const [key, init, expected] of moves) {
      press(key, init);
      expect(activeText(), `${key} ${JSON.stringify(init)}`).toBe(expected);
    }
  });

  it('edits with Enter or F2 or by typing; Enter and Tab commit, Escape cancels', () => {
    const calls = vi.fn();
    render(<Table initial={rows} calls={calls} />);
    grid().focus();

    press('F2');
    const field = screen.getByLabelText('name, row 1');
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: 'anna' } });
    press('Escape');
    expect(screen.queryByLabelText('name, row 1')).toBeNull();
    expect(calls).not.toHaveBeenCalled();
    expect(activeText()).toBe('ann');
    expect(document.activeElement).toBe(grid());

    press('Enter');
    fireEvent.change(screen.getByLabelText('name, row 1'), { target: { value: 'anna' } });
    press('Enter');
    expect(calls.mock.calls).toEqual([['change', 0, 0, 'anna']]);
    expect(activeText()).toBe('bob');

    // Typing replaces the text; Tab commits and moves on.
    press('x');
    expect(screen.getByLabelText<HTMLInputElement>('name, row 2').value).toBe('x');
    press('Tab');
    expect(calls.mock.calls.at(-1)).toEqual(['change', 1, 0, 'x']);
    expect(activeText()).toBe('b2');
    expect(screen.getByRole('gridcell', { name: 'x' })).toBeTruthy();
  });

  it('asks for rows and columns to be added and deleted', () => {
    const calls = vi.fn();
    render(<Table initial={rows} calls={calls} />);
    grid().focus();
    press('ArrowDown');
    press('Enter', { ctrlKey: true });
    press('Delete', { ctrlKey: true });
    fireEvent.click(screen.getByText('+ Add row'));
    fireEvent.click(screen.getByLabelText('Add column'));
    fireEvent.click(screen.getByLabelText('Delete column password'));
    fireEvent.click(screen.getByLabelText('Delete row 3'));
    expect(calls.mock.calls).toEqual([
      ['addRow', 2],
      ['deleteRow', 1],
      ['addRow', 3],
      ['addColumn', 2],
      ['deleteColumn', 1],
      ['deleteRow', 2],
    ]);
  });

  it('draws only the rows in view of a large table and follows the active row', () => {
    const many = Array.from({ length: 10000 }, (_, i) => [`user ${i}`, `p${i}`]);
    render(<Table initial={many} calls={vi.fn()} />);
    const drawn = within(grid()).getAllByRole('row').length;
    expect(drawn).toBeLessThan(100);
    grid().focus();
    press('End', { ctrlKey: true });
    expect(activeText()).toBe('p9999');
  });
});
