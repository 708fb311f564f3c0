// The shell's script interface, as the interface imports it.
export { invoke, invokeModule, invokePlugin } from './core';
export type { EventCallback, UnlistenFn } from './core';
export { listen, once, emit, ShellEvent } from './event';
export * as app from './api/app';
export * as clipboard from './api/clipboard';
export * as dialog from './api/dialog';
export * as fs from './api/fs';
export * as http from './api/http';
export * as os from './api/os';
export * as path from './api/path';
export * as process from './api/process';
export * as shell from './api/shell';
export * as fswatch from './api/fswatch';
export { appWindow } from './api/window';
