// Mock-transport fixtures: a program with an in-memory file system, for component tests.
import { MODULE_COMMANDS } from '../generated/protocol';
import { MockTransport, type MockHandler } from '../shell/mockTransport';
import { setTransport } from '../shell/transport';

export const APP_DATA = '/home/tester/.local/share/com.kestrafin.desktop';
export const APP_CACHE = '/home/tester/.cache/com.kestrafin.desktop';

/** Files by path; a folder is a path that some file lies under, or one made with createDir. */
export class MemoryFiles {
  readonly files = new Map<string, string>();
  readonly folders = new Set<string>();

  constructor(initial: Record<string, string> = {}) {
    for (const [path, text] of Object.entries(initial)) this.files.set(path, text);
  }

  exists(path: string): boolean {
    if (this.files.has(path) || this.folders.has(path)) return true;
    return [...this.files.keys(), ...this.folders].some((entry) => entry.startsWith(`${path}/`));
  }

  handlers(): Record<string, MockHandler> {
    const text = (args: Record<string, unknown>, key: string) => String(args[key]);
    return {
      [MODULE_COMMANDS['Fs.exists']]: (args) => this.exists(text(args, 'path')),
      [MODULE_COMMANDS['Fs.readTextFile']]: (args) => {
        const found = this.files.get(text(args, 'path'));
        if (found === undefined) throw new Error(`No such file: ${text(args, 'path')}`);
        return found;
      },
      [MODULE_COMMANDS['Fs.readDir']]: (args) => {
        const path = text(args, 'path');
        if (this.files.has(path)) throw new Error(`Not a directory (os error 20)`);
        if (!this.exists(path)) throw new Error(`No such file or directory (os error 2)`);
        const names = new Map<string, boolean>();
        for (const entry of [...this.files.keys(), ...this.folders]) {
          if (!entry.startsWith(`${path}/`)) continue;
          const [name, ...rest] = entry.slice(path.length + 1).split('/');
          names.set(name, rest.length > 0 || this.folders.has(`${path}/${name}`));
        }
        return [...names].map(([name, isDirectory]) => ({
          name,
          path: `${path}/${name}`,
          isDirectory,
          isFile: !isDirectory,
          isSymlink: false,
        }));
      },
      [MODULE_COMMANDS['Fs.writeFile']]: (args) => {
        const path = text(args, 'path');
        this.files.set(path, `${args.append ? (this.files.get(path) ?? '') : ''}${text(args, 'text')}`);
        return null;
      },
      [MODULE_COMMANDS['Fs.createDir']]: (args) => {
        this.folders.add(text(args, 'path'));
        return null;
      },
      [MODULE_COMMANDS['Fs.removeDir']]: (args) => {
        const path = text(args, 'path');
        for (const file of [...this.files.keys()]) if (file.startsWith(`${path}/`)) this.files.delete(file);
        this.folders.delete(path);
        return null;
      },
      [MODULE_COMMANDS['Fs.removeFile']]: (args) => {
        this.files.delete(text(args, 'path'));
        return null;
      },
      [MODULE_COMMANDS['Fs.copyFile']]: (args) => {
        this.files.set(text(args, 'destination'), this.files.get(text(args, 'source')) ?? '');
        return null;
      },
      [MODULE_COMMANDS['Fs.rename']]: (args) => {
        const from = text(args, 'oldPath');
        const to = text(args, 'newPath');
        const found = this.files.get(from);
        if (found !== undefined) {
          this.files.delete(from);
          this.files.set(to, found);
          return null;
        }
        // A folder takes everything below it along.
        if (!this.exists(from)) throw new Error(`No such file: ${from}`);
        for (const [file, contents] of [...this.files]) {
          if (!file.startsWith(`${from}/`)) continue;
          this.files.delete(file);
          this.files.set(`${to}${file.slice(from.length)}`, contents);
        }
        if (this.folders.delete(from)) this.folders.add(to);
        return null;
      },
    };
  }
}

const pathHandlers: Record<string, MockHandler> = {
  [MODULE_COMMANDS['Path.join']]: (args) => (args.parts as string[]).join('/').replace(/\/+/g, '/'),
  [MODULE_COMMANDS['Path.appDataDir']]: () => APP_DATA,
  [MODULE_COMMANDS['Path.appCacheDir']]: () => APP_CACHE,
  [MODULE_COMMANDS['Path.homeDir']]: () => '/home/tester',
  [MODULE_COMMANDS['App.getVersion']]: () => '1.4.35',
  [MODULE_COMMANDS['Os.platform']]: () => 'linux',
  [MODULE_COMMANDS['fs-watch.watch']]: () => null,
  [MODULE_COMMANDS['fs-watch.unwatch']]: () => null,
};

/** A mock program, installed as the transport: memory files, paths and the given answers. */
export function mockProgram(handlers: Record<string, MockHandler> = {}, files = new MemoryFiles()) {
  const transport = new MockTransport({ ...files.handlers(), ...pathHandlers, ...handlers });
  setTransport(transport);
  return { transport, files };
}
