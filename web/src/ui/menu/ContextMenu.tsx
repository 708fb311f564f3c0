// A menu at the pointer (or under a row, from the keyboard): arrows move, Enter or a click
// chooses, Escape, a click elsewhere or losing focus closes it, and focus goes back where it
// was.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import './contextMenu.css';

export interface MenuItem {
  label: string;
  /** A key hint shown at the right ("F2"). */
  shortcut?: string;
  danger?: boolean;
  disabled?: boolean;
  /** A line above this item. */
  separated?: boolean;
  run(): void;
}

export function ContextMenu({
  items,
  at,
  label,
  onClose,
}: {
  items: MenuItem[];
  at: { x: number; y: number };
  label: string;
  onClose: () => void;
}) {
  const box = useRef<HTMLDivElement>(null);
  const [active, setActive] = useState(() => items.findIndex((item) => !item.disabled));
  const [place, setPlace] = useState(at);

  // Kept inside the window: a menu opened near an edge opens towards the middle.
  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    const { width, height } = element.getBoundingClientRect();
    setPlace({
      x: Math.max(0, Math.min(at.x, window.innerWidth - width - 4)),
      y: Math.max(0, Math.min(at.y, window.innerHeight - height - 4)),
    });
  }, [at]);

  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    box.current?.focus();
    const outside = (event: Event) => {
      if (!box.current?.contains(event.target as Node)) onClose();
    };
    document.addEventListener('mousedown', outside, true);
    window.addEventListener('blur', onClose);
    return () => {
      document.removeEventListener('mousedown', outside, true);
      window.removeEventListener('blur', onClose);
      // Focus goes back only when nothing else took it (a chosen item may focus a field).
      const now = document.activeElement;
      if (before?.isConnected && (now === null || now === document.body)) before.focus();
    };
  }, [onClose]);

  const step = (from: number, by: number) => {
    for (let i = 1; i <= items.length; i++) {
      const next = (((from + by * i) % items.length) + items.length) % items.length;
      if (!items[next].disabled) return next;
    }
    return from;
  };
  const choose = (item: MenuItem | undefined) => {
    if (!item || item.disabled) return;
    onClose();
    item.run();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    event.stopPropagation();
    if (event.key === 'ArrowDown') setActive((current) => step(current, 1));
    else if (event.key === 'ArrowUp') setActive((current) => step(current, -1));
    else if (event.key === 'Home') setActive(step(-1, 1));
    else if (event.key === 'End') setActive(step(items.length, -1));
    else if (event.key === 'Enter' || event.key === ' ') choose(items[active]);
    else if (event.key === 'Escape' || event.key === 'Tab') onClose();
    else return;
    event.preventDefault();
  };

  return (
    <div
      ref={box}
      className="context-menu"
      role="menu"
      aria-label={label}
      tabIndex={-1}
      style={{ left: place.x, top: place.y }}
      onKeyDown={onKeyDown}
      onContextMenu={(event) => event.preventDefault()}
    >
      {items.map((item, index) => (
        <div
          key={item.label}
          role="menuitem"
          aria-disabled={item.disabled || undefined}
          className={`context-menu-item${index === active ? ' active' : ''}${item.danger ? ' danger' : ''}${
            item.separated ? ' separated' : ''
          }`}
          onMouseEnter={() => !item.disabled && setActive(index)}
          onClick={() => choose(item)}
        >
          <span>{item.label}</span>
          {item.shortcut && <span className="context-menu-shortcut">{item.shortcut}</span>}
        </div>
      ))}
    </div>
  );
}
