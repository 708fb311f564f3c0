// The page's entry: the shell's script interface stays reachable as `window.kestrafin` (with
// what the page received) for WebDriver scripts and the start-up benchmark.
import './style.css';
import './ui/fonts/fonts.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import * as kestrafin from './shell';
import { App } from './App';
import { MENU_EVENTS } from './backend/events';

// When the page's script first ran, on the wall clock (the start-up benchmark reads it).
const firstScriptAt = performance.timeOrigin + performance.now();

const { EVENTS } = kestrafin;
const RECORDED_EVENTS = [...MENU_EVENTS, EVENTS.loginComplete, EVENTS.menuItem, EVENTS.fileDrop];

interface Received {
  event: string;
  payload: unknown;
}

declare global {
  interface Window {
    kestrafin?: typeof kestrafin & { received: Received[]; firstScriptAt: number };
  }
}

const received: Received[] = [];
window.kestrafin = { ...kestrafin, received, firstScriptAt };

const root = document.getElementById('root')!;

async function start(): Promise<void> {
  for (const name of RECORDED_EVENTS) {
    await kestrafin.listen(name, (event) => received.push({ event: event.event, payload: event.payload }));
  }
  createRoot(root).render(
    <StrictMode>
      <App
        onStarted={() => {
          root.dataset.ready = 'true';
        }}
      />
    </StrictMode>,
  );
}

start().catch((error) => {
  root.textContent = `start-up failed: ${String(error)}`;
  root.dataset.ready = 'error';
});
