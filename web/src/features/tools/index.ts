// The runner's set-up and utility subcommands and the vector search tool, for the screens that
// offer them. Bound to the program's helper-program host once at start (`installToolHost`); the
// vector search also reads the project's folders and the signed-in user's session token.
import * as commands from './commands';
import type { VectorHost } from './commands';

export type { ToolResult, VectorHost, VectorIndexOutcome, VectorIndexProgress } from './commands';
export { VECTOR_ERRORS } from './commands';

let host: VectorHost | null = null;

export function installToolHost(programHost: VectorHost): void {
  host = programHost;
}

function bound(): VectorHost {
  if (!host) throw new Error('the helper programs are not set up yet');
  return host;
}

type Rest<F> = F extends (host: VectorHost, ...rest: infer R) => infer T ? (...rest: R) => T : never;
const bind = <F extends (host: VectorHost, ...rest: never[]) => unknown>(command: F): Rest<F> =>
  ((...rest: never[]) => command(bound(), ...rest)) as Rest<F>;

export const checkWebLibraries = bind(commands.checkWebLibraries);
export const checkMobileDependencies = bind(commands.checkMobileDependencies);
export const changeMobileDependencies = bind(commands.changeMobileDependencies);
export const mobileAppDetails = bind(commands.mobileAppDetails);
export const emulator = bind(commands.emulator);
export const openAppiumWdaProject = bind(commands.openAppiumWdaProject);
export const checkMobilePorts = bind(commands.checkMobilePorts);
export const freeMobilePorts = bind(commands.freeMobilePorts);
export const dumpWebData = bind(commands.dumpWebData);
export const testDbConnection = bind(commands.testDbConnection);
export const testDbQuery = bind(commands.testDbQuery);
export const vectorSearch = bind(commands.vectorSearch);
export const vectorIndexProject = bind(commands.vectorIndexProject);
export const vectorQuery = bind(commands.vectorQuery);
