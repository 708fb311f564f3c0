import type { ReactNode } from 'react';
import { Group, Panel, Separator, useDefaultLayout, type LayoutStorage } from 'react-resizable-panels';
import './split.css';

// Panel sizes are the page's own state, kept in its storage between starts; a storage the
// page may not use just means the default layout.
const layoutStorage: LayoutStorage = {
  getItem(key) {
    try {
      return window.localStorage.getItem(key);
    } catch {
      return null;
    }
  },
  setItem(key, value) {
    try {
      window.localStorage.setItem(key, value);
    } catch {
      // not kept: the next start uses the default layout
    }
  },
};

/** A side panel (collapsible) and a main panel, side by side, their sizes kept under `id`. */
export function SplitView({
  id,
  side,
  main,
  sideId = 'sidebar',
  mainId = 'editor',
  sideSize = 260,
  separatorLabel,
}: {
  id: string;
  side: ReactNode;
  main: ReactNode;
  sideId?: string;
  mainId?: string;
  sideSize?: number;
  separatorLabel: string;
}) {
  const layout = useDefaultLayout({ id, storage: layoutStorage, onlySaveAfterUserInteractions: true });
  return (
    <Group
      orientation="horizontal"
      className="workspace-panels"
      id={id}
      defaultLayout={layout.defaultLayout}
      onLayoutChanged={layout.onLayoutChanged}
    >
      <Panel id={sideId} defaultSize={sideSize} minSize={140} maxSize="70%" collapsible collapsedSize={0}>
        {side}
      </Panel>
      <Separator className="panel-separator" aria-label={separatorLabel} />
      <Panel id={mainId} minSize={200}>
        {main}
      </Panel>
    </Group>
  );
}
