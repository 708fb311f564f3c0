import type { ReactNode } from 'react';
import './tabs.css';

export interface TabEntry {
  id: string;
  title: string;
  tooltip?: string;
}

/** A row of tabs, each with its close button. */
export function TabStrip({
  tabs,
  active,
  onShow,
  onClose,
  closeLabel = 'Close',
  mark,
}: {
  tabs: TabEntry[];
  active: string;
  onShow: (id: string) => void;
  onClose?: (id: string) => void;
  closeLabel?: string;
  /** Shown after a tab's title (an unsaved mark...). */
  mark?: (id: string) => ReactNode;
}) {
  return (
    <div className="tabs" role="tablist">
      {tabs.map((tab) => (
        <div
          key={tab.id}
          role="tab"
          aria-selected={tab.id === active}
          className={`tab ${tab.id === active ? 'active' : ''}`}
        >
          <button className="tab-title" title={tab.tooltip ?? tab.title} onClick={() => onShow(tab.id)}>
            {tab.title}
            {mark?.(tab.id)}
          </button>
          {onClose && (
            <button className="link" aria-label={closeLabel} onClick={() => onClose(tab.id)}>
              ×
            </button>
          )}
        </div>
      ))}
    </div>
  );
}
