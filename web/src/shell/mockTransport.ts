// A transport without the program: answers come from handlers per command or module
// operation, events from the test. Emitting through the Event module reaches this page's own
// listeners, as in the window.
import { MODULE_COMMANDS } from '../generated/protocol';
import type { Transport, UnlistenFn } from './transport';

export type MockHandler = (args: Record<string, unknown>) => unknown;

export interface MockCall {
  cmd: string;
  args: Record<string, unknown>;
}

export class MockTransport implements Transport {
  readonly calls: MockCall[] = [];
  private readonly handlers = new Map<string, MockHandler>();
  private readonly listeners = new Map<string, Set<(payload: unknown) => void>>();

  constructor(
    handlers: Record<string, MockHandler> = {},
    readonly config?: Readonly<Record<string, unknown>>,
  ) {
    for (const [cmd, handler] of Object.entries(handlers)) this.handlers.set(cmd, handler);
    this.handlers.set(MODULE_COMMANDS['Event.emit'], (args) => {
      this.emit(String(args.event), args.payload);
      return null;
    });
  }

  /** Answers `cmd` (a command name, or a module operation's MODULE_COMMANDS entry) with `handler`; a throw rejects. */
  on(cmd: string, handler: MockHandler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  async invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args });
    const handler = this.handlers.get(cmd);
    if (!handler) throw `no answer for ${cmd}`;
    try {
      return await handler(args);
    } catch (error) {
      // The window's channel rejects with the failure's text.
      throw error instanceof Error ? error.message : error;
    }
  }

  listen(event: string, handler: (payload: unknown) => void): UnlistenFn {
    const set = this.listeners.get(event) ?? new Set();
    set.add(handler);
    this.listeners.set(event, set);
    return () => set.delete(handler);
  }

  /** Delivers an event to the page's listeners. */
  emit(event: string, payload: unknown = null): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler(payload);
  }

  callsOf(cmd: string): Record<string, unknown>[] {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  }
}
