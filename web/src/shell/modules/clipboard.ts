import { invokeModule } from '../core';

export const writeText = (text: string): Promise<void> => invokeModule('Clipboard', 'writeText', { text });
export const readText = (): Promise<string | null> => invokeModule('Clipboard', 'readText');
