// Debug mode: the page's console output is kept in memory until the user shares it.
import * as files from '../backend/files';
import { scrubSecrets } from '../formats/scrub';

const levels = ['log', 'info', 'warn', 'error', 'debug'] as const;

class DebugLog {
  enabled = false;
  private lines: string[] = [];
  private originals = new Map<string, (...args: unknown[]) => void>();

  start(): void {
    if (this.enabled) return;
    this.enabled = true;
    for (const level of levels) {
      const original = console[level].bind(console);
      this.originals.set(level, original);
      console[level] = (...args: unknown[]) => {
        // Scrubbed as it is kept: the log is shared with the issue tracker later.
        const text = args.map((arg) => (typeof arg === 'string' ? arg : safeJson(arg))).join(' ');
        this.lines.push(`${new Date().toISOString()} ${level} ${scrubSecrets(text)}`);
        original(...args);
      };
    }
  }

  /** Ends debug mode and writes what was collected; the empty text when it was off. */
  async finish(): Promise<string> {
    if (!this.enabled) return '';
    for (const [level, original] of this.originals) (console as unknown as Record<string, unknown>)[level] = original;
    this.originals.clear();
    this.enabled = false;
    const folder = await files.appCacheFolder();
    await files.createFolder(folder);
    const file = await files.joinPath(folder, `debug-${Date.now()}.log`);
    await files.writeText(file, this.lines.join('\n'));
    this.lines = [];
    return file;
  }
}

function safeJson(value: unknown): string {
  try {
    return JSON.stringify(value);
  } catch {
    return String(value);
  }
}

export const debugLog = new DebugLog();
