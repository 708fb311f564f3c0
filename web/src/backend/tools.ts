// The helper programs as the back end and the shell offer them: start one by its scope name
// (the shell resolves the name to the installed tool), install one from its archive, stop a
// started one with everything it started, and ask whether an address answers.
import { EVENTS, listen } from '../shell/events';
import type { UnlistenFn } from '../shell/core';
import { Command } from '../shell/modules/shell';
import { request } from './request';

export interface HelperOutput {
  code: number | null;
  stdout: string;
  stderr: string;
}

export interface HelperChild {
  pid: number;
  write(text: string): Promise<void>;
}

export interface HelperListeners {
  line(text: string, stream: 'stdout' | 'stderr'): void;
  close(code: number | null): void;
  error?(message: string): void;
}

/** Starts a helper program in `folder` and waits for its end. */
export async function executeHelper(program: string, args: string[], folder: string): Promise<HelperOutput> {
  const output = await Command.create(program, args, { cwd: folder }).execute();
  return { code: output.code, stdout: output.stdout, stderr: output.stderr };
}

/** Starts a helper program in `folder`; its output arrives line by line. */
export async function spawnHelper(
  program: string,
  args: string[],
  folder: string,
  listeners: HelperListeners,
): Promise<HelperChild> {
  const command = Command.create(program, args, { cwd: folder });
  command.stdout.on((text) => listeners.line(text.replace(/\r?\n$/, ''), 'stdout'));
  command.stderr.on((text) => listeners.line(text.replace(/\r?\n$/, ''), 'stderr'));
  command.on('close', (ended) => listeners.close(ended.code));
  command.on('error', (message) => listeners.error?.(message));
  const child = await command.spawn();
  return { pid: child.pid, write: (text) => child.write(text) };
}

/** Ends a started program and every process below it. */
export async function stopHelper(pid: number): Promise<void> {
  await request('kill_process_with_children', { pid });
}

export interface ArchiveDownload {
  id: string;
  url: string;
  targetPath: string;
  sourceName: string;
  targetName: string;
}

/** Downloads and unpacks a tool archive; false when any step failed. */
export async function downloadArchive(download: ArchiveDownload): Promise<boolean> {
  return (await request('download_file', { ...download })) === true;
}

/** Follows the download events (by the download's id) until the returned function is called. */
export async function onDownloadEvents(handlers: {
  status(id: string, status: string): void;
  progress(id: string, percentage: number): void;
}): Promise<UnlistenFn> {
  // Payloads are checked here: the page takes them from the shell without looking.
  const stopStatus = await listen(EVENTS.downloadStatus, ({ payload }) => {
    if (typeof payload?.id === 'string' && typeof payload.status === 'string')
      handlers.status(payload.id, payload.status);
  });
  const stopProgress = await listen(EVENTS.downloadProgress, ({ payload }) => {
    if (typeof payload?.id === 'string' && typeof payload.percentage === 'number') {
      handlers.progress(payload.id, payload.percentage);
    }
  });
  return () => {
    stopStatus();
    stopProgress();
  };
}

/** Whether an address answers (through the back end, so the page's own rules do not apply). */
export async function addressAnswers(url: string): Promise<boolean> {
  return (await request('proxy_request', { url })) === true;
}
