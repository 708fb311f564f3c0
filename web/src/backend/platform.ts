// The machine and the program: names, architecture, version, relaunch, the system browser.
import * as app from '../shell/modules/app';
import * as clipboard from '../shell/modules/clipboard';
import * as os from '../shell/modules/os';
import * as process from '../shell/modules/process';
import * as shell from '../shell/modules/shell';
import { readArchitectures, type ArchitectureCheck } from '../formats/architecture';
import { request } from './request';

/** This computer's name; the empty text when the back end cannot tell. */
export async function machineName(): Promise<string> {
  const machine = await request('machine_info', {});
  return 'name' in machine && typeof machine.name === 'string' ? machine.name : '';
}

/** The build and runtime architectures; null when the reply cannot be read. */
export async function systemArchitecture(): Promise<ArchitectureCheck | null> {
  return readArchitectures(await request('get_system_architecture', {}));
}

export const programVersion = (): Promise<string> => app.getVersion();
export const osPlatform = (): Promise<string> => os.platform();
export const osVersion = (): Promise<string> => os.version();
export const relaunch = (): Promise<void> => process.relaunch();
/** Opens a web address (or a file) with the system's default program. */
export const openExternal = (target: string): Promise<void> => shell.open(target);
/** Puts a text on the system clipboard. */
export const copyText = (text: string): Promise<void> => clipboard.writeText(text);
