// Argument lists and standard-input lines of the recorder, the browser agent and the vector
// search tool. The tools read key=value words; a few of them carry their own double quotes so
// that a folder with blanks reaches the tool as one word through the command interpreter.
import { chromiumDirWord, recorderCommand } from '../runner';

/** The recorder's browser debugging port, used when steps are replayed into its browser. */
export const RECORDER_DEBUG_PORT = 9222;

/** A word that carries its own pair of double quotes. */
export const quotedWord = (word: string): string => `"${word}"`;

export interface RecorderOptions {
  /** The start address; the recorder gets an empty argument when there is none. */
  url?: string;
  /** Picks one element instead of recording. */
  pickElement?: boolean;
  /** The tools' folder (`.dependencies`), where the recorder finds its browser. */
  dependenciesFolder: string;
  /** The tools' work folder (`.target`). */
  targetPath: string;
  projectId: string;
  saveHtml?: boolean;
  size?: { width: number; height: number };
  position?: { x: number; y: number };
  browser?: string;
  pageLoadTimeoutMs?: number;
  locatorPreference?: string;
  webAppPreference?: string;
  unlockFlutter?: boolean;
  /** Keeps the browser's web security on. */
  enableWebSecurity?: boolean;
  /** Steps are replayed into the browser first (through its debugging port). */
  replaySteps?: boolean;
}

const given = (value: string | undefined): value is string => value !== undefined && value !== '';

/** The recorder's words for a recording (or a pick) in the order it reads them. */
export function recorderArgs(options: RecorderOptions): string[] {
  const args = [given(options.url) ? `url=${options.url}` : ''];
  if (options.pickElement) args.push('pickElement');
  args.push(chromiumDirWord(options.dependenciesFolder));
  args.push(`targetPath=${options.targetPath}`, `projId=${options.projectId}`);
  if (options.saveHtml) args.push('saveHtml');
  if (options.size) args.push(`size=${options.size.width}x${options.size.height}`);
  if (options.position) args.push(`position=${options.position.x}x${options.position.y}`);
  if (given(options.browser)) args.push(`browser=${options.browser.toLowerCase()}`);
  if (options.pageLoadTimeoutMs !== undefined) args.push(`pageLoadTimeout=${options.pageLoadTimeoutMs}`);
  if (given(options.locatorPreference)) args.push(`locatorPreference=${options.locatorPreference}`);
  if (given(options.webAppPreference)) args.push(`webAppPreference=${options.webAppPreference}`);
  if (options.unlockFlutter) args.push('unlockFlutter=true');
  if (options.enableWebSecurity) args.push('browserOpts=enableWebSecurity:true');
  if (options.replaySteps) args.push(`port=${RECORDER_DEBUG_PORT}`);
  return args;
}

export interface MobileRecorderOptions {
  /** "android" or "ios". */
  os: string;
  /** The app file to install and start; the device's current app when absent. */
  appPath?: string;
  /** The device or emulator to record on; the first one found when absent. */
  device?: string;
}

/**
 * The recorder's words for recording on a device: the usual words without a start address,
 * then "mobile=" <os>, "appPath=" and "device=" (each when given).
 */
export function mobileRecorderArgs(options: RecorderOptions & { mobile: MobileRecorderOptions }): string[] {
  const { mobile, ...rest } = options;
  const args = recorderArgs({ ...rest, url: undefined, pickElement: false, replaySteps: false });
  args.push(`mobile=${mobile.os.toLowerCase()}`);
  if (given(mobile.appPath)) args.push(`appPath=${mobile.appPath}`);
  if (given(mobile.device)) args.push(`device=${mobile.device}`);
  return args;
}

export interface AgentRecorderOptions {
  url: string;
  dependenciesFolder: string;
  port: number;
  locatorPreference?: string;
  targetPath?: string;
  projectId?: string;
  webAppPreference?: string;
  videoPath: string;
}

/** The recorder's words when it opens the browser of an agent session. */
export function agentRecorderArgs(options: AgentRecorderOptions): string[] {
  const args = [`url=${options.url}`, chromiumDirWord(options.dependenciesFolder), quotedWord(`port=${options.port}`)];
  if (given(options.locatorPreference)) args.push(`locatorPreference=${options.locatorPreference}`);
  if (given(options.targetPath)) args.push(`targetPath=${options.targetPath}`);
  if (given(options.projectId)) args.push(`projId=${options.projectId}`);
  if (given(options.webAppPreference)) args.push(`webAppPreference=${options.webAppPreference}`);
  args.push(quotedWord(`videoPath=${options.videoPath}`));
  return args;
}

/** Where an agent session's screen recording goes: `.target/<project>/qelo-ai-screen-recordings/`. */
export function agentVideoPath(
  targetPath: string,
  projectId: string,
  test: string,
  ms: number,
  random: string,
): string {
  const base = targetPath.replace(/\/+$/, '');
  return `${base}/${projectId}/qelo-ai-screen-recordings/${test}-${ms}-${random}.webm`;
}

export const RECORDER_COMMANDS = [
  'stop_recording',
  'pick_element',
  'page_title',
  'page_html',
  'launch_new_window',
  'get_storage_state',
  'set_storage_state',
  'add_cookie',
  'canvas_mode',
  'disable_screenshot',
] as const;
export type RecorderCommandName = (typeof RECORDER_COMMANDS)[number];

/** One standard-input line for the recorder. Values may not hold line breaks (they would split the command). */
export function recorderInput(command: RecorderCommandName, argument?: string, second?: string): string {
  for (const value of [argument, second]) {
    if (value !== undefined && /[\r\n]/.test(value)) throw new Error(`A ${command} value cannot hold a line break.`);
  }
  return recorderCommand(command, argument, second);
}

export interface AgentRunOptions {
  workers: number;
  url: string;
  testSessionId: string;
  accessToken: string;
}

/** The browser agent's words for one test session. */
export const agentArgs = (options: AgentRunOptions): string[] => [
  'run',
  '--workers',
  String(options.workers),
  '--url',
  options.url,
  '--test-session-id',
  options.testSessionId,
  '--auth-token',
  `Bearer ${options.accessToken}`,
  '--agent-llm-provider',
  'browser_use',
];

/** The agent's standard-input line that stops one test. */
export const agentStopInput = (testId: string): string => `force-stop-test::${testId} \n`;

export interface VectorSearchOptions {
  accessToken: string;
  requestId: string;
  action: string;
  /** "function" or "test". */
  index: string;
  projectPath: string;
  newData?: unknown;
  query?: string;
  testType?: string;
  reset?: boolean;
}

/** The vector search tool's words. */
export function vectorSearchArgs(options: VectorSearchOptions): string[] {
  const args = [`--token=${options.accessToken}`, '--reqid', options.requestId, '--action', options.action];
  args.push('--index', options.index, '--project_path', options.projectPath);
  if (options.newData !== undefined) args.push('--new_data', JSON.stringify(options.newData));
  if (given(options.query)) args.push('--query', options.query);
  if (given(options.testType)) args.push('--test_type', options.testType);
  if (options.reset) args.push('--reset');
  return args;
}
