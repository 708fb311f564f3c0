import { invokeModule } from '../core';

export const join = (...parts: string[]) => invokeModule('Path.join', { parts });
export const dirname = (path: string) => invokeModule('Path.dirname', { path });
export const extname = (path: string) => invokeModule('Path.extname', { path });
export const basename = (path: string) => invokeModule('Path.basename', { path });
export const appDataDir = () => invokeModule('Path.appDataDir');
export const appCacheDir = () => invokeModule('Path.appCacheDir');
export const homeDir = () => invokeModule('Path.homeDir');
