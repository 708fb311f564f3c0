import type { ModuleArgs } from '../../generated/protocol';
import { invokeModule } from '../core';

export type { DialogFilter } from '../../generated/protocol';
export type OpenDialogOptions = ModuleArgs['Dialog.open'];
export type SaveDialogOptions = ModuleArgs['Dialog.save'];
export type MessageDialogOptions = Omit<ModuleArgs['Dialog.message'], 'message'>;

/** The chosen path, the chosen paths when `multiple`, or null when cancelled. */
export const open = (options: OpenDialogOptions = {}) => invokeModule('Dialog.open', options);
export const save = (options: SaveDialogOptions = {}) => invokeModule('Dialog.save', options);
export const message = async (text: string, options: MessageDialogOptions = {}): Promise<void> =>
  void (await invokeModule('Dialog.message', { message: text, ...options }));
export const ask = (text: string, options: MessageDialogOptions = {}) =>
  invokeModule('Dialog.ask', { message: text, ...options });
export const confirm = (text: string, options: MessageDialogOptions = {}) =>
  invokeModule('Dialog.confirm', { message: text, ...options });
