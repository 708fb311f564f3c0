// A small driver of the built kestrafin-headless for tests: one JSON request a line in, one reply
// a line out, matched by id.

import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { createInterface } from 'node:readline';

export class HeadlessDriver {
  private nextId = 1;
  private readonly pending = new Map<number, { resolve: (value: unknown) => void; reject: (error: Error) => void }>();
  private readonly child: ChildProcessWithoutNullStreams;

  constructor(binary: string, env: Record<string, string> = {}) {
    this.child = spawn(binary, [], { env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'pipe'] });
    createInterface({ input: this.child.stdout }).on('line', (line) => this.receive(line));
    this.child.on('exit', (code) => {
      for (const { reject } of this.pending.values()) reject(new Error(`kestrafin-headless ended with ${code}`));
      this.pending.clear();
    });
  }

  private receive(line: string): void {
    const reply = JSON.parse(line) as { id?: number; ok?: boolean; value?: unknown; error?: string };
    if (typeof reply.id !== 'number') return;
    const waiter = this.pending.get(reply.id);
    if (!waiter) return;
    this.pending.delete(reply.id);
    if (reply.ok) waiter.resolve(reply.value);
    else waiter.reject(new Error(reply.error));
  }

  invoke<T>(cmd: string, args: Record<string, unknown>): Promise<T> {
    const id = this.nextId++;
    return new Promise<T>((resolve, reject) => {
      this.pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
      this.child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
    });
  }

  close(): Promise<void> {
    return new Promise((resolve) => {
      this.child.once('close', () => resolve());
      this.child.stdin.end();
    });
  }
}
