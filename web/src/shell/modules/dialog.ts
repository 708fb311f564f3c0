import { invokeModule } from '../core';

export interface DialogFilter {
  name: string;
  extensions: string[];
}
export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  directory?: boolean;
}
export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}
export interface MessageDialogOptions {
  title?: string;
  type?: 'info' | 'warning' | 'error';
}

/** The chosen path, the chosen paths when `multiple`, or null when cancelled. */
export const open = (options: OpenDialogOptions = {}): Promise<string | string[] | null> =>
  invokeModule('Dialog', 'open', options);
export const save = (options: SaveDialogOptions = {}): Promise<string | null> =>
  invokeModule('Dialog', 'save', options);
export const message = (text: string, options: MessageDialogOptions = {}): Promise<void> =>
  invokeModule('Dialog', 'message', { message: text, ...options });
export const ask = (text: string, options: MessageDialogOptions = {}): Promise<boolean> =>
  invokeModule('Dialog', 'ask', { message: text, ...options });
export const confirm = (text: string, options: MessageDialogOptions = {}): Promise<boolean> =>
  invokeModule('Dialog', 'confirm', { message: text, ...options });
