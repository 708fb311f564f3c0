import { invokeModule } from '../core';

export const arch = (): Promise<string> => invokeModule('Os', 'arch');
export const type = (): Promise<string> => invokeModule('Os', 'type');
export const platform = (): Promise<string> => invokeModule('Os', 'platform');
export const version = (): Promise<string> => invokeModule('Os', 'version');
