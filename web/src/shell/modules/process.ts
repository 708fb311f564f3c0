import { invokeModule } from '../core';

/** Ends this program and starts it again. */
export const relaunch = async (): Promise<void> => void (await invokeModule('Process.relaunch'));
export const exit = async (code = 0): Promise<void> => void (await invokeModule('Process.exit', { code }));
