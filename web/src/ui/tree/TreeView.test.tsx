import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { TreeView, type TreeAccess, type TreeViewProps } from './TreeView';

interface Node {
  name: string;
  children?: Node[];
}

const access: TreeAccess<Node> = {
  id: (node) => node.name,
  label: (node) => node.name,
  children: (node) => node.children,
};

const files = (prefix: string, count: number): Node[] =>
  Array.from({ length: count }, (_, i) => ({ name: `${prefix}${String(i).padStart(5, '0')}` }));

const project: Node[] = [
  { name: 'checkout', children: [{ name: 'cart' }, { name: 'pay' }] },
  { name: 'login', children: [] },
  { name: 'search' },
  { name: 'signup' },
];

function Tree(props: Partial<TreeViewProps<Node>> & { roots: Node[]; open?: string[] }) {
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set(props.open ?? []));
  return (
    <TreeView<Node>
      access={access}
      label="Files"
      expanded={expanded}
      onToggle={(node, open) =>
        setExpanded((current) => {
          const next = new Set(current);
          if (open) next.add(node.name);
          else next.delete(node.name);
          return next;
        })
      }
      initialHeight={240}
      {...props}
    />
  );
}

const labels = () => screen.queryAllByRole('treeitem').map((row) => row.textContent);
const focusedRow = () => screen.getAllByRole('treeitem').find((row) => row.getAttribute('aria-selected') === 'true');
const press = (key: string, init: object = {}) => fireEvent.keyDown(screen.getByRole('tree'), { key, ...init });

describe('TreeView', () => {
  it('draws only a window of the rows of a 10,000-entry folder, and the rows in view after a scroll', () => {
    render(<Tree roots={[{ name: 'big', children: files('case', 10000) }]} open={['big']} />);
    const rows = screen.getAllByRole('treeitem');
    expect(rows.length).toBeGreaterThan(10);
    expect(rows.length).toBeLessThan(40);
    expect(rows[1].getAttribute('aria-setsize')).toBe('10000');
    expect(rows[1].getAttribute('aria-level')).toBe('2');
    const tree = screen.getByRole('tree');
    act(() => {
      tree.scrollTop = 24 * 9000;
      fireEvent.scroll(tree);
    });
    expect(labels()).toContain('case09000');
    expect(labels()).not.toContain('case00001');
    expect(screen.getAllByRole('treeitem').length).toBeLessThan(40);
  });

  it('moves with the arrows, Home and End, opens and closes folders with Right and Left', () => {
    const onOpen = vi.fn();
    render(<Tree roots={project} onOpen={onOpen} />);
    press('Home');
    expect(focusedRow()?.textContent).toBe('▸checkout');
    press('ArrowRight'); // opens
    expect(labels()).toEqual(['▾checkout', 'cart', 'pay', '▸login', 'search', 'signup']);
    press('ArrowRight'); // into the folder
    expect(focusedRow()?.textContent).toBe('cart');
    press('ArrowDown');
    press('ArrowLeft'); // to the parent
    expect(focusedRow()?.textContent).toBe('▾checkout');
    press('ArrowLeft'); // closes
    expect(labels()).toEqual(['▸checkout', '▸login', 'search', 'signup']);
    press('End');
    expect(focusedRow()?.textContent).toBe('signup');
    press('ArrowUp');
    press('Enter');
    expect(onOpen).toHaveBeenCalledWith({ name: 'search' });
    expect(screen.getByRole('tree').getAttribute('aria-activedescendant')).toBe(focusedRow()?.id);
  });

  it('jumps to the row whose name starts with the typed letters', () => {
    const now = vi.spyOn(Date, 'now').mockReturnValue(1000);
    render(<Tree roots={project} />);
    press('Home');
    press('s');
    expect(focusedRow()?.textContent).toBe('search');
    press('s'); // the same letter again: the next such row
    expect(focusedRow()?.textContent).toBe('signup');
    now.mockReturnValue(5000); // a pause starts a new search
    press('l');
    press('o');
    expect(focusedRow()?.textContent).toBe('▸login');
    now.mockRestore();
  });

  it('scrolls a row reached by the keyboard into view', () => {
    render(<Tree roots={files('file', 500)} />);
    press('End');
    expect(focusedRow()?.textContent).toBe('file00499');
    expect(screen.getByRole('tree').scrollTop).toBe(500 * 24 - 240);
  });

  it('renames in place with F2, keeping the field open with the reason when refused', async () => {
    const onRename = vi.fn(async (_node: Node, name: string) => {
      if (name === 'taken') throw new Error('“taken” exists already in this folder.');
    });
    render(<Tree roots={project} onRename={onRename} renameText={(node) => `${node.name}!`} />);
    press('End');
    press('F2');
    const field = screen.getByRole('textbox', { name: 'New name for signup' });
    expect((field as HTMLInputElement).value).toBe('signup!');
    fireEvent.change(field, { target: { value: 'taken' } });
    await act(async () => {
      fireEvent.keyDown(field, { key: 'Enter' });
    });
    expect((await screen.findByRole('alert')).textContent).toBe('“taken” exists already in this folder.');
    fireEvent.change(field, { target: { value: 'register' } });
    await act(async () => {
      fireEvent.keyDown(field, { key: 'Enter' });
    });
    expect(onRename).toHaveBeenLastCalledWith({ name: 'signup' }, 'register');
    expect(screen.queryByRole('textbox')).toBeNull();
  });

  it('hands Delete, the context menu and cut-and-paste moves to the caller', () => {
    const onDelete = vi.fn();
    const onContextMenu = vi.fn();
    const onMove = vi.fn();
    render(
      <Tree
        roots={project}
        onDelete={onDelete}
        onContextMenu={onContextMenu}
        onMove={onMove}
        canDrop={(source, target) => target?.name !== source}
      />,
    );
    press('End');
    press('Delete');
    expect(onDelete).toHaveBeenCalledWith({ name: 'signup' });
    press('F10', { shiftKey: true });
    expect(onContextMenu).toHaveBeenLastCalledWith(
      { name: 'signup' },
      expect.objectContaining({ x: expect.any(Number) }),
    );
    fireEvent.contextMenu(screen.getAllByRole('treeitem')[0], { clientX: 30, clientY: 40 });
    expect(onContextMenu).toHaveBeenLastCalledWith(project[0], { x: 30, y: 40 });

    press('x', { ctrlKey: true }); // cut "checkout" (focused by the right click)
    press('ArrowDown');
    press('v', { ctrlKey: true }); // paste into "login"
    expect(onMove).toHaveBeenCalledWith('checkout', project[1]);
  });

  it('moves a dragged row into the folder it is dropped on, or the top for a top-level file', () => {
    const onMove = vi.fn();
    render(<Tree roots={project} open={['checkout']} onMove={onMove} />);
    const row = (name: string) => screen.getAllByRole('treeitem').find((entry) => entry.textContent?.endsWith(name))!;
    const dataTransfer = { setData: vi.fn(), getData: () => '', effectAllowed: '', dropEffect: '' };
    fireEvent.dragStart(row('search'), { dataTransfer });
    fireEvent.dragOver(row('pay'), { dataTransfer });
    fireEvent.drop(row('pay'), { dataTransfer });
    expect(onMove).toHaveBeenLastCalledWith('search', project[0]);
    fireEvent.dragStart(row('cart'), { dataTransfer });
    fireEvent.drop(row('signup'), { dataTransfer });
    expect(onMove).toHaveBeenLastCalledWith('cart', null);
  });
});
