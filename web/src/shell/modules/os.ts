import { invokeModule } from '../core';

export const arch = () => invokeModule('Os.arch');
export const type = () => invokeModule('Os.type');
export const platform = () => invokeModule('Os.platform');
export const version = () => invokeModule('Os.version');
