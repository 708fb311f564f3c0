// An in-memory stand-in for the program around the helper-program feature, for its tests:
// files in a map, tools answering from a table, downloads that "unpack" by writing files.
import type { ToolId } from '../../formats/runner';
import type { DownloadCall, RunnerHost, ToolHandlers, ToolOutput } from './host';

type ToolAnswer = ToolOutput | ((args: string[]) => ToolOutput);

export class FakeHost implements RunnerHost {
  files = new Map<string, string>();
  folders = new Set<string>(['/data']);
  expected: unknown = {
    cli: { version: '2.0.1' },
    recorder: { version: '1.9.0' },
    'rmq-vector-db': { version: '0.4.2' },
    'kestrafin-agent': { version: '0.7.0' },
  };
  storeUrl = 'https://store.test';
  downloads: DownloadCall[] = [];
  failDownloads = new Set<string>();
  executed: { tool: ToolId; args: string[]; folder: string }[] = [];
  answers: Partial<Record<ToolId, ToolAnswer>> = {};
  spawned: { tool: ToolId; args: string[]; folder: string; handlers: ToolHandlers; pid: number }[] = [];
  stopped: number[] = [];
  written: { pid: number; text: string }[] = [];
  pings = 0;
  tracked: { event: string; properties?: Record<string, unknown> }[] = [];
  clock = 1_700_000_000_000;
  private downloadHandlers: Parameters<RunnerHost['onDownloadEvents']>[0] | null = null;

  programVersion = async () => '1.4.35';
  appDataFolder = async () => '/data';
  cacheFolder = async () => '/cache';
  toolStoreUrl = () => this.storeUrl;
  expectedVersions = async () => this.expected;

  exists = async (path: string) => this.folders.has(path) || this.files.has(path);
  readText = async (path: string) => this.files.get(path) ?? null;
  writeText = async (path: string, text: string) => {
    this.files.set(path, text);
  };
  createFolder = async (path: string) => {
    this.folders.add(path);
  };
  remove = async (path: string) => {
    for (const key of [...this.files.keys()]) if (key === path || key.startsWith(`${path}/`)) this.files.delete(key);
    for (const key of [...this.folders]) if (key === path || key.startsWith(`${path}/`)) this.folders.delete(key);
  };

  downloadFile = async (call: DownloadCall) => {
    this.downloads.push(call);
    this.downloadHandlers?.status(call.id, 'in-progress');
    this.downloadHandlers?.progress(call.id, 42.123);
    if (this.failDownloads.has(call.id)) {
      this.downloadHandlers?.status(call.id, 'failed');
      return false;
    }
    this.downloadHandlers?.status(call.id, 'completed');
    this.files.set(`${call.targetPath}/${call.targetName}`, 'program');
    return true;
  };
  onDownloadEvents = async (handlers: Parameters<RunnerHost['onDownloadEvents']>[0]) => {
    this.downloadHandlers = handlers;
    return () => {
      this.downloadHandlers = null;
    };
  };

  execute = async (tool: ToolId, args: string[], folder: string) => {
    this.executed.push({ tool, args, folder });
    const answer = this.answers[tool] ?? { code: 0, stdout: '', stderr: '' };
    return typeof answer === 'function' ? answer(args) : answer;
  };
  spawn = async (tool: ToolId, args: string[], folder: string, handlers: ToolHandlers) => {
    const pid = 4000 + this.spawned.length;
    this.spawned.push({ tool, args, folder, handlers, pid });
    return { pid, write: async (text: string) => void this.written.push({ pid, text }) };
  };
  stop = async (pid: number) => {
    this.stopped.push(pid);
    this.spawned.find((child) => child.pid === pid)?.handlers.close(null);
  };
  ping = async () => {
    this.pings += 1;
  };
  reachable = async () => true;
  track = (event: string, properties?: Record<string, unknown>) => {
    this.tracked.push({ event, properties });
  };
  now = () => (this.clock += 5);
}
