// Installing and checking the four helper programs: which tools to (re)install, where their
// archives come from, how the set-up run after a download is read, and the two files kept
// in the tools' folder:
//   current-version.json  {"<tool id>": "<installed version>", ...}
//   history.json          [{"time": <ms since 1970>, "updated": ["<tool id>", ...], "version": "<program version>"}, ...]
import { chromiumDirWord } from './args';

export const TOOL_IDS = ['cli', 'recorder', 'rmq-vector-db', 'kestrafin-agent'] as const;
export type ToolId = (typeof TOOL_IDS)[number];

export interface ToolSpec {
  id: ToolId;
  label: string;
  /** The installed program's name in the tools' folder (also the shell's scope name maps to it). */
  executable: string;
  archive: string;
  /** The program's name inside the archive; also the download's id in progress events. */
  downloadId: string;
  /** Folder beside the program that belongs to it and goes with it on reinstall. */
  internalFolder?: string;
  /** Words that make the tool print its version when current-version.json does not know it. */
  versionQuery: string[];
}

export const TOOLS: Record<ToolId, ToolSpec> = {
  cli: {
    id: 'cli',
    label: 'Runner',
    executable: 'rmq',
    archive: 'Kestrafin.zip',
    downloadId: 'QV',
    versionQuery: ['--version'],
  },
  recorder: {
    id: 'recorder',
    label: 'Recorder',
    executable: 'rmq-recorder',
    archive: 'Kestrafin.zip',
    downloadId: 'rmq-recorder',
    versionQuery: ['version'],
  },
  'rmq-vector-db': {
    id: 'rmq-vector-db',
    label: 'Vector search',
    executable: 'rmq-vector-db',
    archive: 'Kestrafin.zip',
    downloadId: 'rmq-vector-db',
    internalFolder: '_internal',
    versionQuery: ['--version'],
  },
  'kestrafin-agent': {
    id: 'kestrafin-agent',
    label: 'Browser agent',
    executable: 'kestrafin-agent',
    archive: 'Kestrafin-Agent.zip',
    downloadId: 'kestrafin-agent',
    internalFolder: '.kestrafin-agent-internal',
    versionQuery: ['--version'],
  },
};

export type ToolStatus = 'Checking' | 'Downloading' | 'Installing' | 'Installed' | 'Download failed' | 'Install failed';

export const UNAVAILABLE_STATUS = 'Unable to fetch stable version';
export const UNAVAILABLE_MESSAGE =
  'Error reading dependencies configuration! Check your internet connection and reload the app.';
/** Said when the program has no tool store: nothing is checked or downloaded, nothing failed. */
export const NO_STORE_MESSAGE = 'No tool store is configured: helper programs are not downloaded or updated.';
export const SETTING_UP_MESSAGE = 'Setting up dependencies...';
export const UPDATING_MESSAGE = 'Updating dependencies...';

export type ExpectedVersions = Partial<Record<ToolId, string>>;

/**
 * Reads the tool store's answer: each tool's expected version, given as {"version": "..."}
 * or as the bare text. An answer without the runner's version is no answer.
 */
export function readExpectedVersions(answer: unknown): ExpectedVersions | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const expected: ExpectedVersions = {};
  for (const id of TOOL_IDS) {
    const entry = (answer as Record<string, unknown>)[id];
    const version = typeof entry === 'object' && entry !== null ? (entry as { version?: unknown }).version : entry;
    if (typeof version === 'string' && version.trim() !== '') expected[id] = version.trim();
    else if (typeof version === 'number') expected[id] = String(version);
  }
  return expected.cli ? expected : null;
}

/** The parsed history file; anything unreadable or not a list counts as empty. */
export function readHistory(text: string | null): HistoryEntry[] {
  if (!text) return [];
  try {
    const value = JSON.parse(text);
    return Array.isArray(value) ? (value as HistoryEntry[]) : [];
  } catch {
    return [];
  }
}

/** The parsed current-version file: only text versions of known tools are kept. */
export function readCurrentVersions(text: string | null): Partial<Record<ToolId, string>> {
  if (!text) return {};
  try {
    const value = JSON.parse(text);
    if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
    const known: Partial<Record<ToolId, string>> = {};
    for (const id of TOOL_IDS) if (typeof value[id] === 'string') known[id] = value[id];
    return known;
  } catch {
    return {};
  }
}

export interface HistoryEntry {
  time: number;
  updated: ToolId[];
  version: string;
}

export type InstallPlan =
  | { kind: 'unavailable' }
  /** Nothing usable is installed: remove the folder (when `removeFolder`) and install every tool. */
  | { kind: 'fresh'; removeFolder: boolean }
  /** Tools are installed; those in `ask` have no recorded version and must be asked for it. */
  | { kind: 'check'; known: Partial<Record<ToolId, string>>; ask: ToolId[] };

export function planInstall(input: {
  expected: ExpectedVersions | null;
  dependenciesExist: boolean;
  historyText: string | null;
  currentText: string | null;
}): InstallPlan {
  if (!input.expected) return { kind: 'unavailable' };
  if (!input.dependenciesExist) return { kind: 'fresh', removeFolder: false };
  if (readHistory(input.historyText).length === 0) return { kind: 'fresh', removeFolder: true };
  const known = readCurrentVersions(input.currentText);
  return { kind: 'check', known, ask: TOOL_IDS.filter((id) => known[id] === undefined) };
}

/** Tools to install: a version of "error" or one other than the expected. */
export function toolsToUpdate(expected: ExpectedVersions, installed: Partial<Record<ToolId, string>>): ToolId[] {
  return TOOL_IDS.filter((id) => {
    const version = installed[id];
    if (version === undefined || version === 'error') return true;
    return expected[id] !== undefined && expected[id] !== version;
  });
}

/** The version a tool printed for its version query; "error" when it failed. */
export function readToolVersion(id: ToolId, code: number | null, stdout: string): string {
  if (code !== 0) return 'error';
  const lines = stdout.split(/\r?\n/).map((line) => line.trim());
  const last = lines.filter((line) => line !== '').pop() ?? '';
  // The agent prints a banner; its version is the last word.
  const version = id === 'kestrafin-agent' ? (last.split(/\s+/).pop() ?? '') : last;
  return version === '' ? 'error' : version;
}

/**
 * Where a tool's archive lies in the tool store. Only https is used, except on the loopback
 * address, so a tool (which the program then runs) cannot be swapped on the way.
 */
export function archiveUrl(base: string, os: string, id: ToolId, expected: ExpectedVersions): string | null {
  const trimmed = base.trim().replace(/\/+$/, '');
  let parsed: URL;
  try {
    parsed = new URL(trimmed);
  } catch {
    return null;
  }
  const loopback = ['127.0.0.1', 'localhost', '[::1]'].includes(parsed.hostname);
  if (parsed.protocol !== 'https:' && !(parsed.protocol === 'http:' && loopback)) return null;
  const version = expected[id];
  const segments = [trimmed, os, id, ...(version ? [encodeURIComponent(version)] : []), TOOLS[id].archive];
  return segments.join('/');
}

/** The `download_file` call that installs one tool into the tools' folder. */
export function downloadRequest(id: ToolId, url: string, dependenciesFolder: string) {
  const tool = TOOLS[id];
  return {
    id: tool.downloadId,
    url,
    targetPath: dependenciesFolder,
    sourceName: tool.downloadId,
    targetName: tool.executable,
  };
}

/** The run that finishes a tool's installation once its archive is unpacked. */
export function setupArgs(id: ToolId, dependenciesFolder: string): string[] {
  if (id === 'cli') return [`--target=${parentFolder(dependenciesFolder)}`, 'setup'];
  if (id === 'recorder') return [chromiumDirWord(dependenciesFolder), 'setup'];
  return ['--version'];
}

export function parentFolder(path: string): string {
  const trimmed = path.replace(/\/+$/, '');
  const cut = trimmed.lastIndexOf('/');
  return cut <= 0 ? '/' : trimmed.slice(0, cut);
}

const MISSING = '[[RMQ-MISSING-DEPENDENCIES]]';
const FAIL = '[[RMQ-DEPENDENCY-FAIL]]';

// A terminal's colour and cursor codes.
// eslint-disable-next-line no-control-regex
const TERMINAL_CODES = /\x1b\[[0-9;?]*[ -/]*[@-~]/g;

/** A tool's failure line without colour codes, the marker and a leading "[[date]]" stamp. */
export function cleanReason(line: string, marker: string): string {
  let text = line.replace(TERMINAL_CODES, '').replace(marker, '').trim();
  text = text.replace(/^\[\[[^\]]*\]\]\s*/, '');
  return text.trim();
}

export type SetupOutcome = { ok: true } | { ok: false; missingDependency?: string; reasons: string[] };

/** Reads the set-up run: a missing system dependency, up to two failure reasons, or the exit code. */
export function readSetupOutcome(code: number | null, output: string): SetupOutcome {
  const lines = output.split(/\r?\n/);
  const missing = lines.find((line) => line.includes(MISSING));
  if (missing !== undefined) {
    const what = cleanReason(missing, MISSING);
    return { ok: false, missingDependency: what, reasons: [what] };
  }
  const reasons = lines
    .filter((line) => line.includes(FAIL))
    .slice(0, 2)
    .map((line) => cleanReason(line, FAIL));
  if (reasons.length > 0) return { ok: false, reasons };
  return code === 0 ? { ok: true } : { ok: false, reasons: [`set-up ended with exit code ${code ?? 'none'}`] };
}

/** The history file after a check that installed `updated`. */
export function appendHistory(
  historyText: string | null,
  updated: ToolId[],
  programVersion: string,
  time: number,
): HistoryEntry[] {
  return [...readHistory(historyText), { time, updated, version: programVersion }];
}

/**
 * Download progress per download id, from the back end's two download events: tracked only
 * between "in-progress" and "completed"/"failed", rounded to two decimals, never going back,
 * and never 100 before the download is done.
 */
export class DownloadProgress {
  private readonly percent = new Map<string, number>();

  status(id: string, status: string): void {
    if (status === 'in-progress') this.percent.set(id, this.percent.get(id) ?? 0);
    else if (status === 'completed' || status === 'failed') this.percent.delete(id);
  }

  progress(id: string, percentage: number): void {
    const previous = this.percent.get(id);
    if (previous === undefined || !Number.isFinite(percentage)) return;
    const rounded = Math.min(99.99, Math.round(percentage * 100) / 100);
    this.percent.set(id, Math.max(previous, rounded));
  }

  /** The percentage of a download in progress, or undefined when it is not tracked. */
  of(id: string): number | undefined {
    return this.percent.get(id);
  }
}
