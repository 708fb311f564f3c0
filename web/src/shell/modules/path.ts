import { invokeModule } from '../core';

export const join = (...parts: string[]): Promise<string> => invokeModule('Path', 'join', { parts });
export const dirname = (path: string): Promise<string> => invokeModule('Path', 'dirname', { path });
export const extname = (path: string): Promise<string> => invokeModule('Path', 'extname', { path });
export const basename = (path: string): Promise<string> => invokeModule('Path', 'basename', { path });
export const appDataDir = (): Promise<string> => invokeModule('Path', 'appDataDir');
export const appCacheDir = (): Promise<string> => invokeModule('Path', 'appCacheDir');
export const homeDir = (): Promise<string> => invokeModule('Path', 'homeDir');
