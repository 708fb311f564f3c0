import type { ChildProcessOutput, ChildTermination, ModuleArgs } from '../../generated/protocol';
import { invokeModule } from '../core';
import { eventFamily, listen } from '../events';

export type { ChildProcessOutput } from '../../generated/protocol';
export type TerminatedPayload = ChildTermination;

export interface SpawnOptions {
  /** The folder the helper is installed in; its name resolves there. */
  cwd: string;
  env?: Record<string, string>;
}

type Listener<T> = (value: T) => void;

class Emitter<T> {
  private readonly listeners: Listener<T>[] = [];
  on(listener: Listener<T>): this {
    this.listeners.push(listener);
    return this;
  }
  fire(value: T): void {
    for (const listener of [...this.listeners]) listener(value);
  }
}

/** A started helper program. */
export class Child {
  constructor(readonly pid: number) {}
  async write(data: string): Promise<void> {
    await invokeModule('Shell.write', { pid: this.pid, data });
  }
  /** Stops the program and everything it started. */
  async kill(): Promise<void> {
    await invokeModule('Shell.kill', { pid: this.pid });
  }
}

/** A helper program by its scope name (`recorder`, `cli`, `rmq-vector-db`, `kestrafin-agent`). */
export class Command {
  readonly stdout = new Emitter<string>();
  readonly stderr = new Emitter<string>();
  private readonly closeListeners = new Emitter<TerminatedPayload>();
  private readonly errorListeners = new Emitter<string>();

  private constructor(
    readonly program: string,
    readonly args: string[],
    readonly options: SpawnOptions,
  ) {}

  static create(program: string, args: string[] = [], options: SpawnOptions): Command {
    return new Command(program, args, options);
  }

  on(event: 'close', listener: Listener<TerminatedPayload>): this;
  on(event: 'error', listener: Listener<string>): this;
  on(event: 'close' | 'error', listener: Listener<never>): this {
    if (event === 'close') this.closeListeners.on(listener as Listener<TerminatedPayload>);
    else this.errorListeners.on(listener as Listener<string>);
    return this;
  }

  /** Starts the program and streams its output lines to the listeners. */
  async spawn(): Promise<Child> {
    const eventId = Math.floor(Math.random() * 0xffffffff);
    const unlisten = await listen(eventFamily.childOutput(eventId), ({ payload: output }) => {
      if (output.kind === 'Stdout') this.stdout.fire(output.payload);
      else if (output.kind === 'Stderr') this.stderr.fire(output.payload);
      else if (output.kind === 'Terminated') {
        unlisten();
        this.closeListeners.fire(output.payload);
      } else {
        // An output the table does not know: reported rather than dropped.
        this.errorListeners.fire(JSON.stringify(output));
      }
    });
    try {
      const pid = await invokeModule('Shell.spawn', { ...this.request(), eventId });
      return new Child(pid);
    } catch (error) {
      unlisten();
      throw error;
    }
  }

  /** Starts the program, waits for it to end and gives its whole output. */
  execute(): Promise<ChildProcessOutput> {
    return invokeModule('Shell.execute', this.request());
  }

  private request(): ModuleArgs['Shell.execute'] {
    return { program: this.program, args: this.args, cwd: this.options.cwd, env: this.options.env ?? {} };
  }
}

/** Opens a web or mail address, or an existing file or folder, with the system's default program. */
export const open = async (target: string): Promise<void> => void (await invokeModule('Shell.open', { target }));
