import { invokeModule } from '../core';

/** Ends this program and starts it again. */
export const relaunch = (): Promise<void> => invokeModule('Process', 'relaunch');
export const exit = (code = 0): Promise<void> => invokeModule('Process', 'exit', { code });
