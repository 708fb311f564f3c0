import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import './toolbar.css';

/** A button of the bar that did not fit, offered in the "More" menu instead. */
interface Overflowed {
  label: string;
  title?: string;
  disabled: boolean;
  danger: boolean;
  button: HTMLButtonElement;
}

const buttonsOf = (element: Element): HTMLButtonElement[] =>
  element instanceof HTMLButtonElement ? [element] : [...element.querySelectorAll('button')];

/**
 * A row of controls that never cuts one off: what does not fit at the bar's width is hidden
 * and its buttons are offered, in order, in a "More" menu at the right end. Left and Right move
 * between the bar's buttons.
 */
export function Toolbar({
  label,
  className = '',
  children,
}: {
  label: string;
  className?: string;
  children: ReactNode;
}) {
  const items = useRef<HTMLDivElement>(null);
  const [overflowed, setOverflowed] = useState<Overflowed[]>([]);
  const [menuOpen, setMenuOpen] = useState(false);

  // Hides the controls that end past the bar's right edge and lists their buttons.
  const measure = useCallback(() => {
    const row = items.current;
    if (!row) return;
    const bounds = row.getBoundingClientRect();
    const hidden: Overflowed[] = [];
    for (const element of [...row.children]) {
      const over = bounds.width > 0 && element.getBoundingClientRect().right > bounds.right + 1;
      element.toggleAttribute('data-overflowed', over);
      if (!over) continue;
      for (const button of buttonsOf(element)) {
        hidden.push({
          label: button.textContent?.trim() || button.getAttribute('aria-label') || '',
          title: button.title || undefined,
          disabled: button.disabled,
          danger: button.classList.contains('danger'),
          button,
        });
      }
    }
    setOverflowed((old) =>
      old.length === hidden.length &&
      old.every(
        (o, i) => o.button === hidden[i].button && o.label === hidden[i].label && o.disabled === hidden[i].disabled,
      )
        ? old
        : hidden,
    );
  }, []);

  // Children change what fits (a label that grows, a button that appears): measured after
  // every render, which only reads the layout.
  useLayoutEffect(measure);

  useEffect(() => {
    const row = items.current;
    if (!row || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(row);
    return () => observer.disconnect();
  }, [measure]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    const target = event.target as HTMLElement;
    // Fields keep their arrows for the caret; a dialog opened from the bar keeps its own.
    if (target.closest('input, textarea, select, [role=menu], [role=dialog]')) return;
    const bar = event.currentTarget;
    const buttons = [...bar.querySelectorAll<HTMLButtonElement>('button')].filter(
      (b) => !b.disabled && !b.closest('[data-overflowed]') && !b.closest('[role=menu]'),
    );
    const at = buttons.indexOf(target as HTMLButtonElement);
    if (at < 0) return;
    event.preventDefault();
    const next = (at + (event.key === 'ArrowRight' ? 1 : -1) + buttons.length) % buttons.length;
    buttons[next].focus();
  };

  return (
    <div className={`toolbar ${className}`} role="toolbar" aria-label={label} onKeyDown={onKeyDown}>
      <div className="toolbar-items" ref={items}>
        {children}
      </div>
      {overflowed.length > 0 && <MoreMenu entries={overflowed} open={menuOpen} onOpen={setMenuOpen} />}
    </div>
  );
}

function MoreMenu({
  entries,
  open,
  onOpen,
}: {
  entries: Overflowed[];
  open: boolean;
  onOpen: (open: boolean) => void;
}) {
  const root = useRef<HTMLDivElement>(null);
  const opener = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!open) return;
    root.current?.querySelector<HTMLButtonElement>('[role=menuitem]:not(:disabled)')?.focus();
    const close = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) onOpen(false);
    };
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, [open, onOpen]);

  const closeMenu = () => {
    onOpen(false);
    opener.current?.focus();
  };

  const onMenuKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const items = [...event.currentTarget.querySelectorAll<HTMLButtonElement>('[role=menuitem]:not(:disabled)')];
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    if (event.key === 'Escape') {
      event.preventDefault();
      closeMenu();
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      items[(at + step + items.length) % items.length]?.focus();
    }
  };

  return (
    <div className="toolbar-more" ref={root}>
      <button
        ref={opener}
        type="button"
        aria-label="More actions"
        title="More actions"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => onOpen(!open)}
      >
        ⋯
      </button>
      {open && (
        <div className="toolbar-menu" role="menu" aria-label="More actions" onKeyDown={onMenuKey}>
          {entries.map((entry, index) => (
            <button
              key={index}
              type="button"
              role="menuitem"
              className={entry.danger ? 'danger' : ''}
              title={entry.title}
              disabled={entry.disabled}
              onClick={() => {
                closeMenu();
                entry.button.click();
              }}
            >
              {entry.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
