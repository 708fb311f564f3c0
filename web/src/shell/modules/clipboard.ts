import { invokeModule } from '../core';

export const writeText = async (text: string): Promise<void> =>
  void (await invokeModule('Clipboard.writeText', { text }));
export const readText = () => invokeModule('Clipboard.readText');
