import { invokeModule } from '../core';

const call = <T = void>(operation: string, args: object = {}): Promise<T> =>
  invokeModule<T>('Window', operation, { label: 'main', ...args });

/** The window of this page. Operations the shell refuses reject with its not-allowed error. */
export const appWindow = {
  label: 'main',
  show: () => call('show'),
  hide: () => call('hide'),
  close: () => call('close'),
  setFocus: () => call('setFocus'),
  center: () => call('center'),
  isMaximized: () => call<boolean>('isMaximized'),
  isMinimized: () => call<boolean>('isMinimized'),
  isFullscreen: () => call<boolean>('isFullscreen'),
  isVisible: () => call<boolean>('isVisible'),
  isFocused: () => call<boolean>('isFocused'),
  title: () => call<string>('title'),
  innerSize: () => call<{ width: number; height: number }>('innerSize'),
  setTitle: (title: string) => call('setTitle', { title }),
  setSize: (width: number, height: number) => call('setSize', { width, height }),
  maximize: () => call('maximize'),
  minimize: () => call('minimize'),
};
