import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Toolbar } from './Toolbar';

// The page has no layout here: every control is 100 px wide, side by side, and the row is as
// wide as its data-width says.
const realBounds = HTMLElement.prototype.getBoundingClientRect;
beforeEach(() => {
  HTMLElement.prototype.getBoundingClientRect = function (this: HTMLElement) {
    const box = (left: number, width: number) => ({ left, right: left + width, width }) as DOMRect;
    if (this.classList.contains('toolbar-items')) {
      return box(0, Number(this.closest('[data-width]')?.getAttribute('data-width') ?? 0));
    }
    if (this.parentElement?.classList.contains('toolbar-items')) {
      return box([...this.parentElement.children].indexOf(this) * 100, 100);
    }
    return box(0, 0);
  };
});
afterEach(() => {
  HTMLElement.prototype.getBoundingClientRect = realBounds;
});

function Bar({ width, onDelete }: { width: number; onDelete: () => void }) {
  return (
    <div data-width={width}>
      <Toolbar label="Editor">
        <button>Steps</button>
        <button>Undo</button>
        <button disabled>Redo</button>
        <button className="danger" onClick={onDelete}>
          Delete…
        </button>
      </Toolbar>
    </div>
  );
}

describe('toolbar', () => {
  it('shows every control when the bar is wide enough', () => {
    render(<Bar width={800} onDelete={vi.fn()} />);
    expect(screen.queryByLabelText('More actions')).toBeNull();
    expect(screen.getByRole('button', { name: 'Delete…' })).toBeTruthy();
  });

  it('offers what does not fit in a More menu that works the hidden buttons', () => {
    const onDelete = vi.fn();
    const { container } = render(<Bar width={250} onDelete={onDelete} />);
    expect([...container.querySelectorAll('[data-overflowed]')].map((e) => e.textContent)).toEqual(['Redo', 'Delete…']);

    const more = screen.getByRole('button', { name: 'More actions' });
    fireEvent.click(more);
    const items = screen.getAllByRole('menuitem');
    expect(items.map((i) => [i.textContent, (i as HTMLButtonElement).disabled])).toEqual([
      ['Redo', true],
      ['Delete…', false],
    ]);
    expect(document.activeElement).toBe(items[1]);

    fireEvent.keyDown(items[1], { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(more);

    fireEvent.click(more);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete…' }));
    expect(onDelete).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('moves between its buttons with the arrow keys, past disabled ones', () => {
    render(<Bar width={800} onDelete={vi.fn()} />);
    const steps = screen.getByRole('button', { name: 'Steps' });
    steps.focus();
    fireEvent.keyDown(steps, { key: 'ArrowRight' });
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowRight' });
    expect(document.activeElement?.textContent).toBe('Delete…');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowRight' });
    expect(document.activeElement).toBe(steps);
  });
});
