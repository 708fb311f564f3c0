// The built back end as a transport, for contract tests: kestrafin-headless runs the window's
// command dispatcher, one JSON request a line in and one reply (or event) a line out. With it
// installed through setTransport, the backend/ wrappers run unchanged against real replies.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import type { Transport, UnlistenFn } from '../shell/transport';

/** The driver's path: KESTRAFIN_HEADLESS (ctest sets it), else the default build folder's. */
export function headlessBinary(): string {
  return process.env.KESTRAFIN_HEADLESS ?? resolve(__dirname, '../../../build/tools/headless/kestrafin-headless');
}

/** Whether contract tests can run: the driver is built (ctest names it, so there it must be). */
export function headlessAvailable(): boolean {
  const binary = headlessBinary();
  if (process.env.KESTRAFIN_HEADLESS && !existsSync(binary)) throw new Error(`${binary} is not built`);
  return existsSync(binary);
}

interface Waiter {
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

export class HeadlessTransport implements Transport {
  /** A home folder of its own: the driver keeps its settings and token there. */
  readonly home: string;
  private nextId = 1;
  private readonly pending = new Map<number, Waiter>();
  private readonly listeners = new Map<string, Set<(payload: unknown) => void>>();
  private readonly child: ChildProcessWithoutNullStreams;

  constructor(binary = headlessBinary(), env: Record<string, string> = {}) {
    this.home = mkdtempSync(join(tmpdir(), 'kestrafin-contract-'));
    this.child = spawn(binary, [], {
      env: {
        ...process.env,
        HOME: this.home,
        XDG_CONFIG_HOME: join(this.home, 'config'),
        XDG_DATA_HOME: join(this.home, 'data'),
        XDG_CACHE_HOME: join(this.home, 'cache'),
        ...env,
      },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    createInterface({ input: this.child.stdout }).on('line', (line) => this.receive(line));
    this.child.on('exit', (code) => {
      for (const waiter of this.pending.values()) waiter.reject(`kestrafin-headless ended with ${code}`);
      this.pending.clear();
    });
  }

  private receive(line: string): void {
    const reply = JSON.parse(line) as { id?: number; ok?: boolean; value?: unknown; error?: unknown } & {
      event?: string;
      payload?: unknown;
    };
    if (typeof reply.event === 'string') {
      for (const handler of [...(this.listeners.get(reply.event) ?? [])]) handler(reply.payload);
      return;
    }
    const waiter = typeof reply.id === 'number' ? this.pending.get(reply.id) : undefined;
    if (!waiter) return;
    this.pending.delete(reply.id!);
    // As the window's channel: the value, or a rejection with the failure's text.
    if (reply.ok) waiter.resolve(reply.value);
    else waiter.reject(reply.error);
  }

  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
    });
  }

  listen(event: string, handler: (payload: unknown) => void): UnlistenFn {
    const set = this.listeners.get(event) ?? new Set();
    set.add(handler);
    this.listeners.set(event, set);
    return () => set.delete(handler);
  }

  /** Ends the driver and removes its home folder. */
  async close(): Promise<void> {
    if (this.child.exitCode === null) {
      await new Promise<void>((done) => {
        this.child.once('close', () => done());
        this.child.stdin.end();
      });
    }
    rmSync(this.home, { recursive: true, force: true });
  }
}
