import { useEffect, useRef, type ReactNode } from 'react';
import './tabs.css';

export interface TabEntry {
  id: string;
  title: string;
  tooltip?: string;
  /** Extra class on the tab ("deleted"...). */
  className?: string;
}

/** A row of tabs, each with its close button; the active tab is kept in view. */
export function TabStrip({
  tabs,
  active,
  onShow,
  onClose,
  closeLabel = (tab) => `Close ${tab.title}`,
  mark,
  onContextMenu,
}: {
  tabs: TabEntry[];
  active: string;
  onShow: (id: string) => void;
  onClose?: (id: string) => void;
  /** The close button's accessible name; by default "Close <title>". */
  closeLabel?: (tab: TabEntry) => string;
  /** Shown after a tab's title (an unsaved mark...). */
  mark?: (id: string) => ReactNode;
  /** A right-click or the context-menu key on a tab, with where its menu goes. */
  onContextMenu?: (id: string, at: { x: number; y: number }) => void;
}) {
  const strip = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const shown = strip.current?.querySelector<HTMLElement>('.tab.active');
    shown?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }, [active, tabs.length]);

  return (
    <div className="tabs" role="tablist" ref={strip}>
      {tabs.map((tab) => (
        <div
          key={tab.id}
          role="tab"
          aria-selected={tab.id === active}
          className={`tab ${tab.id === active ? 'active' : ''} ${tab.className ?? ''}`}
          data-tab={tab.id}
          onContextMenu={
            onContextMenu &&
            ((event) => {
              event.preventDefault();
              // From the keyboard the menu opens under the tab, not at the corner.
              const box = event.currentTarget.getBoundingClientRect();
              const fromKeyboard = event.clientX === 0 && event.clientY === 0;
              onContextMenu(
                tab.id,
                fromKeyboard ? { x: box.left, y: box.bottom } : { x: event.clientX, y: event.clientY },
              );
            })
          }
          onAuxClick={(event) => {
            if (event.button === 1 && onClose) onClose(tab.id);
          }}
        >
          <button className="tab-title" title={tab.tooltip ?? tab.title} onClick={() => onShow(tab.id)}>
            {tab.title}
            {mark?.(tab.id)}
          </button>
          {onClose && (
            <button className="link tab-close" aria-label={closeLabel(tab)} onClick={() => onClose(tab.id)}>
              ×
            </button>
          )}
        </div>
      ))}
    </div>
  );
}
