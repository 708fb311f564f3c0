// A minimal page until the full interface lands: it shows that the channel works and
// keeps what it receives where a WebDriver script can read it.
import './style.css';
import * as kestrafin from './index';

// When the page's script first ran, on the wall clock (the start-up benchmark reads it).
const firstScriptAt = performance.timeOrigin + performance.now();

const MENU_EVENTS = [
  'new_file',
  'open_file',
  'about',
  'close_project',
  'open_project',
  'reset_dependency',
  'documentation',
  'enable_debug_mode',
  'report_issue',
  'share_debug_logs',
];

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
const status = document.createElement('p');
status.className = 'status';
const log = document.createElement('div');
log.className = 'log';
root.append(status, log);

function record(event: string, payload: unknown): void {
  received.push({ event, payload });
  log.textContent += `${event} ${JSON.stringify(payload)}\n`;
}

async function start(): Promise<void> {
  for (const name of [...MENU_EVENTS, kestrafin.ShellEvent.Menu, kestrafin.ShellEvent.FileDrop]) {
    await kestrafin.listen(name, (event) => record(event.event, event.payload));
  }
  const version = await kestrafin.app.getVersion();
  status.textContent = `Kestrafin ${version}`;
  root.dataset.ready = 'true';
}

start().catch((error) => {
  status.textContent = `start-up failed: ${String(error)}`;
  root.dataset.ready = 'error';
});
