import { invokeModule } from '../core';

export const getVersion = (): Promise<string> => invokeModule('App', 'getVersion');
export const getName = (): Promise<string> => invokeModule('App', 'getName');
