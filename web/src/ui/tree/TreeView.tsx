// A keyboard-driven tree that draws only the rows in view, so a folder of ten thousand entries
// opens as fast as one of ten. The caller owns the nodes and which folders are open; the tree
// owns focus, scrolling, type-ahead, inline renaming and moves by drag or cut and paste.
import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type DragEvent,
  type KeyboardEvent,
  type MouseEvent,
  type MutableRefObject,
  type ReactNode,
} from 'react';
import { rowWindow, scrollToShow, typeAheadMatch, visibleRows, type TreeAccess, type TreeRow } from './treeRows';
import './treeView.css';

export type { TreeAccess, TreeRow } from './treeRows';

/** What a caller can ask of the tree from outside (a context menu's Rename, for one). */
export interface TreeViewControl {
  startRename(id: string): void;
  focus(id?: string): void;
}

export interface TreeViewProps<T> {
  roots: readonly T[];
  /** How to read a node; keep it the same object between renders. */
  access: TreeAccess<T>;
  expanded: ReadonlySet<string>;
  onToggle(node: T, open: boolean): void;
  /** The tree's name for screen readers. */
  label: string;
  /** The row of the item shown elsewhere (the open file). */
  currentId?: string;
  renderLabel?(row: TreeRow<T>): ReactNode;
  onOpen?(node: T): void;
  onDelete?(node: T): void;
  /** Renames in place; a rejection keeps the field open with the reason under it. */
  onRename?(node: T, name: string): Promise<void>;
  /** The text the rename field starts with (the label unless given). */
  renameText?(node: T): string;
  /** A node, or null for the tree's empty space; `at` is where the menu belongs. */
  onContextMenu?(node: T | null, at: { x: number; y: number }): void;
  /** Moves `sourceId` into the folder `target` (null: the top of the tree). */
  onMove?(sourceId: string, target: T | null): void;
  canDrop?(sourceId: string, target: T | null): boolean;
  control?: MutableRefObject<TreeViewControl | null>;
  rowHeight?: number;
  /** The height assumed until the tree is measured (and where nothing can be measured). */
  initialHeight?: number;
}

const DRAG_TYPE = 'application/x-kestrafin-tree-item';
const TYPE_AHEAD_MS = 700;

export function TreeView<T>(props: TreeViewProps<T>) {
  const { roots, access, expanded, onToggle, rowHeight = 24, initialHeight = 480 } = props;
  const domId = useId();
  const viewport = useRef<HTMLDivElement>(null);
  const rows = useMemo(() => visibleRows(roots, expanded, access), [roots, expanded, access]);
  const [scrollTop, setScrollTop] = useState(0);
  const [height, setHeight] = useState(0);
  const [focusedId, setFocusedId] = useState<string | undefined>(props.currentId);
  const [renaming, setRenaming] = useState<{ id: string; value: string; error?: string } | null>(null);
  const [cutId, setCutId] = useState<string | null>(null);
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  const dragged = useRef<string | null>(null);
  const typed = useRef({ text: '', at: 0 });
  const lastIndex = useRef(0);

  useLayoutEffect(() => {
    const element = viewport.current;
    if (!element) return;
    const measure = () => setHeight(element.clientHeight);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // A folder closing shortens the list and the browser moves the scroll position without a
  // scroll event: the window of rows follows the position the box really has.
  useLayoutEffect(() => {
    const element = viewport.current;
    if (element && element.scrollTop !== scrollTop) setScrollTop(element.scrollTop);
    // Only a change of the rows can move the box by itself.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [rows.length]);

  const viewHeight = height > 0 ? height : initialHeight;
  let focused = focusedId === undefined ? -1 : rows.findIndex((row) => row.id === focusedId);
  // A focused row that went away (deleted, or its folder closed) hands focus to its neighbour.
  if (focused < 0 && rows.length > 0) focused = Math.min(lastIndex.current, rows.length - 1);
  lastIndex.current = Math.max(focused, 0);
  const { first, last } = rowWindow(rows.length, rowHeight, scrollTop, viewHeight);

  const scrollTo = useCallback((top: number) => {
    const element = viewport.current;
    if (element) element.scrollTop = top;
    setScrollTop(top);
  }, []);

  const moveTo = (index: number) => {
    if (rows.length === 0) return;
    const target = Math.max(0, Math.min(rows.length - 1, index));
    setFocusedId(rows[target].id);
    const top = scrollToShow(target, rowHeight, viewport.current?.scrollTop ?? scrollTop, viewHeight);
    if (top !== scrollTop) scrollTo(top);
  };

  const startRename = (id: string) => {
    const row = rows.find((entry) => entry.id === id);
    if (!row || !props.onRename) return;
    setFocusedId(id);
    setRenaming({ id, value: props.renameText?.(row.node) ?? access.label(row.node) });
  };

  const control = props.control;
  useEffect(() => {
    if (!control) return;
    control.current = {
      startRename: (id) => startRename(id),
      focus: (id) => {
        if (id !== undefined) {
          const index = rows.findIndex((row) => row.id === id);
          if (index >= 0) moveTo(index);
        }
        viewport.current?.focus();
      },
    };
  });

  // The open file's row is scrolled into view when it changes (opening a file elsewhere).
  useEffect(() => {
    if (props.currentId === undefined) return;
    const index = rows.findIndex((row) => row.id === props.currentId);
    if (index < 0) return;
    setFocusedId(props.currentId);
    const element = viewport.current;
    const top = scrollToShow(index, rowHeight, element?.scrollTop ?? 0, element?.clientHeight || initialHeight);
    if (element && top !== element.scrollTop) scrollTo(top);
    // Only a new current file moves the view, not every change of the rows.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.currentId]);

  const dropTargetOf = (row: TreeRow<T> | undefined): T | null => {
    if (!row) return null;
    if (row.folder) return row.node;
    return row.parent >= 0 ? rows[row.parent].node : null;
  };
  const allowsDrop = (source: string, target: T | null) =>
    !!props.onMove && (props.canDrop ? props.canDrop(source, target) : true);

  const rowAt = (event: { target: EventTarget }): TreeRow<T> | undefined => {
    const element = (event.target as HTMLElement).closest<HTMLElement>('[data-row]');
    return element ? rows[Number(element.dataset.row)] : undefined;
  };

  const activate = (row: TreeRow<T>) => {
    if (row.folder) onToggle(row.node, !row.expanded);
    else props.onOpen?.(row.node);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (renaming) return;
    const row = focused >= 0 ? rows[focused] : undefined;
    const command = event.ctrlKey || event.metaKey;
    let handled = true;
    if (event.key === 'ArrowDown') moveTo(focused + 1);
    else if (event.key === 'ArrowUp') moveTo(focused - 1);
    else if (event.key === 'Home') moveTo(0);
    else if (event.key === 'End') moveTo(rows.length - 1);
    else if (event.key === 'PageDown') moveTo(focused + Math.max(1, Math.floor(viewHeight / rowHeight) - 1));
    else if (event.key === 'PageUp') moveTo(focused - Math.max(1, Math.floor(viewHeight / rowHeight) - 1));
    else if (!row) handled = false;
    else if (event.key === 'ArrowRight') {
      if (row.folder && !row.expanded) onToggle(row.node, true);
      else if (row.folder && rows[focused + 1]?.parent === focused) moveTo(focused + 1);
    } else if (event.key === 'ArrowLeft') {
      if (row.folder && row.expanded) onToggle(row.node, false);
      else if (row.parent >= 0) moveTo(row.parent);
    } else if (event.key === 'Enter') activate(row);
    else if (event.key === 'F2' && props.onRename) startRename(row.id);
    else if (event.key === 'Delete' && props.onDelete) props.onDelete(row.node);
    else if ((event.key === 'F10' && event.shiftKey) || event.key === 'ContextMenu') {
      const box = viewport.current?.querySelector(`[data-row="${focused}"]`)?.getBoundingClientRect();
      props.onContextMenu?.(row.node, { x: (box?.left ?? 0) + 24, y: box?.bottom ?? 0 });
    } else if (command && event.key.toLowerCase() === 'x' && props.onMove) setCutId(row.id);
    else if (command && event.key.toLowerCase() === 'v' && cutId !== null) {
      const target = dropTargetOf(row);
      if (allowsDrop(cutId, target)) props.onMove?.(cutId, target);
      setCutId(null);
    } else if (event.key === 'Escape' && cutId !== null) setCutId(null);
    else if (event.key.length === 1 && !command && !event.altKey && event.key !== ' ') {
      const now = Date.now();
      const text = now - typed.current.at > TYPE_AHEAD_MS ? event.key : typed.current.text + event.key;
      typed.current = { text, at: now };
      const match = typeAheadMatch(rows, access, text, focused);
      if (match >= 0) moveTo(match);
    } else handled = false;
    if (handled) {
      event.preventDefault();
      event.stopPropagation();
    }
  };

  const onClick = (event: MouseEvent) => {
    const row = rowAt(event);
    if (!row || renaming?.id === row.id) return;
    setFocusedId(row.id);
    activate(row);
  };

  const onContextMenu = (event: MouseEvent) => {
    if (!props.onContextMenu) return;
    event.preventDefault();
    const row = rowAt(event);
    if (row) setFocusedId(row.id);
    props.onContextMenu(row?.node ?? null, { x: event.clientX, y: event.clientY });
  };

  const onDragStart = (event: DragEvent) => {
    const row = rowAt(event);
    if (!row || !props.onMove) return event.preventDefault();
    dragged.current = row.id;
    event.dataTransfer.effectAllowed = 'move';
    event.dataTransfer.setData(DRAG_TYPE, row.id);
  };
  const onDragOver = (event: DragEvent) => {
    const source = dragged.current;
    if (source === null) return;
    const target = dropTargetOf(rowAt(event));
    if (!allowsDrop(source, target)) {
      setDropTarget(null);
      return;
    }
    event.preventDefault();
    event.dataTransfer.dropEffect = 'move';
    setDropTarget(target === null ? '' : access.id(target));
  };
  const onDrop = (event: DragEvent) => {
    const source = dragged.current ?? (event.dataTransfer.getData(DRAG_TYPE) || null);
    dragged.current = null;
    setDropTarget(null);
    if (source === null) return;
    event.preventDefault();
    const target = dropTargetOf(rowAt(event));
    if (allowsDrop(source, target)) props.onMove?.(source, target);
  };
  const onDragEnd = () => {
    dragged.current = null;
    setDropTarget(null);
  };

  const commitRename = async () => {
    if (!renaming || !props.onRename) return;
    const row = rows.find((entry) => entry.id === renaming.id);
    if (!row) return setRenaming(null);
    try {
      await props.onRename(row.node, renaming.value);
      setRenaming(null);
      viewport.current?.focus();
    } catch (error) {
      setRenaming(
        (current) => current && { ...current, error: error instanceof Error ? error.message : String(error) },
      );
    }
  };

  const drawn: ReactNode[] = [];
  for (let index = first; index < last; index++) {
    const row = rows[index];
    const editing = renaming?.id === row.id;
    const classes = ['tree-view-row'];
    if (index === focused) classes.push('focused');
    if (row.id === props.currentId) classes.push('current');
    if (row.id === cutId) classes.push('cut');
    if (row.folder && row.id === dropTarget) classes.push('drop-target');
    drawn.push(
      <div
        key={row.id}
        id={`${domId}-${index}`}
        role="treeitem"
        aria-level={row.level}
        aria-posinset={row.position}
        aria-setsize={row.siblings}
        aria-expanded={row.folder ? row.expanded : undefined}
        aria-selected={index === focused}
        className={classes.join(' ')}
        data-row={index}
        data-id={row.id}
        draggable={!!props.onMove && !editing}
        style={{ top: index * rowHeight, height: rowHeight, paddingLeft: 4 + (row.level - 1) * 14 }}
      >
        <span className="tree-view-twisty" aria-hidden="true">
          {row.folder ? (row.expanded ? '▾' : '▸') : ''}
        </span>
        {editing ? (
          <span className="tree-view-rename">
            <input
              aria-label={`New name for ${access.label(row.node)}`}
              aria-invalid={renaming.error ? true : undefined}
              value={renaming.value}
              autoFocus
              onFocus={(event) => event.currentTarget.select()}
              onClick={(event) => event.stopPropagation()}
              onChange={(event) => setRenaming({ id: row.id, value: event.target.value })}
              onBlur={() => setRenaming(null)}
              onKeyDown={(event) => {
                event.stopPropagation();
                if (event.key === 'Enter') void commitRename();
                else if (event.key === 'Escape') {
                  setRenaming(null);
                  viewport.current?.focus();
                }
              }}
            />
            {renaming.error && (
              <span className="tree-view-rename-error" role="alert">
                {renaming.error}
              </span>
            )}
          </span>
        ) : props.renderLabel ? (
          props.renderLabel(row)
        ) : (
          <span className="tree-view-label">{access.label(row.node)}</span>
        )}
      </div>,
    );
  }

  return (
    <div
      ref={viewport}
      className={`tree-view${dropTarget === '' ? ' drop-target' : ''}`}
      role="tree"
      aria-label={props.label}
      aria-activedescendant={focused >= 0 && focused >= first && focused < last ? `${domId}-${focused}` : undefined}
      tabIndex={0}
      onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
      onKeyDown={onKeyDown}
      onClick={onClick}
      onContextMenu={onContextMenu}
      onDragStart={onDragStart}
      onDragOver={onDragOver}
      onDragLeave={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setDropTarget(null);
      }}
      onDrop={onDrop}
      onDragEnd={onDragEnd}
    >
      <div className="tree-view-rows" role="none" style={{ height: rows.length * rowHeight }}>
        {drawn}
      </div>
    </div>
  );
}
