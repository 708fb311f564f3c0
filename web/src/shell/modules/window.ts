import type { ModuleArgs, ModuleOperation } from '../../generated/protocol';
import { invokeModule } from '../core';

type WindowOperation = Extract<ModuleOperation, `Window.${string}`>;

// Every window operation names the window; this page's is "main".
const call = <O extends WindowOperation>(operation: O, args: Omit<ModuleArgs[O], 'label'> = {} as never) =>
  invokeModule<WindowOperation>(operation, { label: 'main', ...args } as ModuleArgs[O]) as ReturnType<
    typeof invokeModule<O>
  >;

/** The window of this page. Operations the shell refuses reject with its not-allowed error. */
export const appWindow = {
  label: 'main',
  show: () => call('Window.show'),
  hide: () => call('Window.hide'),
  close: () => call('Window.close'),
  setFocus: () => call('Window.setFocus'),
  center: () => call('Window.center'),
  isMaximized: () => call('Window.isMaximized'),
  isMinimized: () => call('Window.isMinimized'),
  isFullscreen: () => call('Window.isFullscreen'),
  isVisible: () => call('Window.isVisible'),
  isFocused: () => call('Window.isFocused'),
  title: () => call('Window.title'),
  innerSize: () => call('Window.innerSize'),
  setTitle: (title: string) => call('Window.setTitle', { title }),
  setSize: (width: number, height: number) => call('Window.setSize', { width, height }),
  maximize: () => call('Window.maximize'),
  minimize: () => call('Window.minimize'),
};
