// What the helper-program feature needs from the program around it. The real one is made
// of the back-end wrappers and services; tests hand in a fake.
import type { ToolId } from '../../formats/runner';

import type { ArchiveDownload, HelperChild, HelperListeners, HelperOutput } from '../../backend/tools';

export type ToolOutput = HelperOutput;
export type ToolProcess = HelperChild;
export type ToolHandlers = HelperListeners;
export type DownloadCall = ArchiveDownload;

export interface RunnerHost {
  programVersion(): Promise<string>;
  appDataFolder(): Promise<string>;
  cacheFolder(): Promise<string>;
  /** The tool store's base address; the empty text when none is configured. */
  toolStoreUrl(): string;
  /** The web service's expected tool versions; null when it gave no answer. */
  expectedVersions(programVersion: string): Promise<unknown>;

  exists(path: string): Promise<boolean>;
  /** A file's text, or null when it cannot be read. */
  readText(path: string): Promise<string | null>;
  writeText(path: string, text: string): Promise<void>;
  createFolder(path: string): Promise<void>;
  /** Removes a file or a folder with its content; nothing when it is not there. */
  remove(path: string): Promise<void>;

  downloadFile(call: DownloadCall): Promise<boolean>;
  /** Follows the back end's download events until the returned function is called. */
  onDownloadEvents(handlers: {
    status(id: string, status: string): void;
    progress(id: string, percentage: number): void;
  }): Promise<() => void>;

  /** Starts a tool in the tools' folder and waits for its end. */
  execute(tool: ToolId, args: string[], folder: string): Promise<ToolOutput>;
  /** Starts a tool in the tools' folder and streams its output lines. */
  spawn(tool: ToolId, args: string[], folder: string, handlers: ToolHandlers): Promise<ToolProcess>;
  /** Ends a started tool and everything it started. */
  stop(pid: number): Promise<void>;
  /** Asks the back end to check the sign-in (the runner found it refused). */
  ping(): Promise<void>;
  /** Whether an address answers. */
  reachable(url: string): Promise<boolean>;
  track(event: string, properties?: Record<string, unknown>): void;
  now(): number;
}

export function joinPath(...parts: string[]): string {
  return parts
    .filter((part) => part !== '')
    .map((part, index) => (index === 0 ? part.replace(/\/+$/, '') : part.replace(/^\/+|\/+$/g, '')))
    .join('/');
}
