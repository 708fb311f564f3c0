// The shell's script interface, as the rest of the interface imports it.
export { invoke, invokeModule } from './core';
export type { EventCallback, UnlistenFn } from './core';
export { listen, once, emit, EVENTS, eventFamily } from './events';
export { setTransport, pageConfig, type Transport } from './transport';
export * as app from './modules/app';
export * as clipboard from './modules/clipboard';
export * as dialog from './modules/dialog';
export * as fs from './modules/fs';
export * as http from './modules/http';
export * as os from './modules/os';
export * as path from './modules/path';
export * as process from './modules/process';
export * as shell from './modules/shell';
export * as fswatch from './modules/fswatch';
export { appWindow } from './modules/window';
