// The install and health check of the helper programs, run at start-up and after the
// dependencies were reset. Reports every change as a fresh state for the dependencies screen.
import {
  DownloadProgress,
  NO_STORE_MESSAGE,
  SETTING_UP_MESSAGE,
  TOOL_IDS,
  TOOLS,
  UNAVAILABLE_MESSAGE,
  UNAVAILABLE_STATUS,
  UPDATING_MESSAGE,
  appendHistory,
  archiveUrl,
  downloadRequest,
  planInstall,
  readCurrentVersions,
  readExpectedVersions,
  readSetupOutcome,
  readToolVersion,
  setupArgs,
  toolsToUpdate,
  type ExpectedVersions,
  type ToolId,
  type ToolStatus,
} from '../../formats/runner';
import { joinPath, type RunnerHost } from './host';

export interface ToolState {
  status: ToolStatus;
  /** Download percentage while downloading. */
  percent: number | null;
  /** Why the install failed, cleaned for showing. */
  reasons: string[];
  version: string | null;
}

export interface DependencyState {
  /** `unconfigured`: the program names no tool store, so there is nothing to check against. */
  phase: 'idle' | 'checking' | 'unconfigured' | 'unavailable' | 'installing' | 'done';
  /** "Unable to fetch stable version" when the expected versions could not be read. */
  status: string | null;
  message: string | null;
  tools: Record<ToolId, ToolState>;
}

const blankTool = (status: ToolStatus): ToolState => ({ status, percent: null, reasons: [], version: null });

export function initialDependencyState(): DependencyState {
  const tools = Object.fromEntries(TOOL_IDS.map((id) => [id, blankTool('Checking')])) as Record<ToolId, ToolState>;
  return { phase: 'idle', status: null, message: null, tools };
}

export const dependenciesFolderOf = (appData: string): string => joinPath(appData, '.dependencies');

/** Runs the whole check; `report` gets every new state. Never throws: failures become statuses. */
export async function checkDependencies(
  host: RunnerHost,
  report: (state: DependencyState) => void,
  os = 'linux',
): Promise<DependencyState> {
  let state: DependencyState = { ...initialDependencyState(), phase: 'checking' };
  const update = (change: Partial<DependencyState>) => {
    state = { ...state, ...change };
    report(state);
  };
  const setTool = (id: ToolId, change: Partial<ToolState>) =>
    update({ tools: { ...state.tools, [id]: { ...state.tools[id], ...change } } });
  report(state);
  if (!host.toolStoreUrl()) {
    update({ phase: 'unconfigured', message: NO_STORE_MESSAGE });
    return state;
  }

  const programVersion = await host.programVersion();
  let expected: ExpectedVersions | null = null;
  try {
    expected = readExpectedVersions(await host.expectedVersions(programVersion));
  } catch {
    expected = null;
  }
  const folder = dependenciesFolderOf(await host.appDataFolder());
  const historyFile = joinPath(folder, 'history.json');
  const currentFile = joinPath(folder, 'current-version.json');
  const plan = planInstall({
    expected,
    dependenciesExist: await host.exists(folder),
    historyText: await host.readText(historyFile),
    currentText: await host.readText(currentFile),
  });
  if (plan.kind === 'unavailable' || !expected) {
    update({ phase: 'unavailable', status: UNAVAILABLE_STATUS, message: UNAVAILABLE_MESSAGE });
    return state;
  }

  let install: ToolId[];
  if (plan.kind === 'fresh') {
    if (plan.removeFolder) await host.remove(folder);
    await host.createFolder(folder);
    install = [...TOOL_IDS];
    update({ message: SETTING_UP_MESSAGE });
  } else {
    const installed = { ...plan.known };
    for (const id of plan.ask) {
      const output = await host.execute(id, TOOLS[id].versionQuery, folder).catch(() => null);
      installed[id] = output ? readToolVersion(id, output.code, output.stdout) : 'error';
    }
    if (plan.ask.length > 0) await host.writeText(currentFile, JSON.stringify(installed, null, 2));
    install = toolsToUpdate(expected, installed);
    for (const id of TOOL_IDS) {
      if (!install.includes(id)) setTool(id, { status: 'Installed', version: installed[id] ?? null });
    }
    if (install.length > 0) update({ message: UPDATING_MESSAGE });
  }
  if (install.length === 0) {
    update({ phase: 'done' });
    return state;
  }

  update({ phase: 'installing' });
  const progress = new DownloadProgress();
  const toolOfDownload = new Map(TOOL_IDS.map((id) => [TOOLS[id].downloadId, id]));
  const stopFollowing = await host.onDownloadEvents({
    status: (id, status) => progress.status(id, status),
    progress: (id, percentage) => {
      progress.progress(id, percentage);
      const tool = toolOfDownload.get(id);
      const percent = progress.of(id);
      if (tool && percent !== undefined && state.tools[tool].status === 'Downloading') setTool(tool, { percent });
    },
  });
  const updated: ToolId[] = [];
  try {
    // One at a time: three tools come from the same archive and unpack into one folder.
    for (const id of install) {
      const version = await installTool(host, id, folder, expected, os, setTool);
      if (version === null) continue;
      updated.push(id);
      const current = readCurrentVersions(await host.readText(currentFile));
      await host.writeText(currentFile, JSON.stringify({ ...current, [id]: version }, null, 2));
    }
    if (updated.length > 0) {
      const history = appendHistory(await host.readText(historyFile), updated, programVersion, host.now());
      await host.writeText(historyFile, JSON.stringify(history, null, 2));
    }
  } finally {
    stopFollowing();
  }
  update({ phase: 'done' });
  return state;
}

/** Installs one tool; its version once installed, or null when it failed (its state says why). */
async function installTool(
  host: RunnerHost,
  id: ToolId,
  folder: string,
  expected: ExpectedVersions,
  os: string,
  setTool: (id: ToolId, change: Partial<ToolState>) => void,
): Promise<string | null> {
  const tool = TOOLS[id];
  setTool(id, { status: 'Downloading', percent: 0, reasons: [] });
  await host.remove(joinPath(folder, tool.executable));
  if (tool.internalFolder) await host.remove(joinPath(folder, tool.internalFolder));

  const url = archiveUrl(host.toolStoreUrl(), os, id, expected);
  if (!url) {
    setTool(id, { status: 'Download failed', percent: null, reasons: ['No https tool store address is configured.'] });
    return null;
  }
  const downloaded = await host.downloadFile(downloadRequest(id, url, folder)).catch(() => false);
  if (!downloaded) {
    setTool(id, { status: 'Download failed', percent: null, reasons: [`The download of ${tool.archive} failed.`] });
    return null;
  }

  setTool(id, { status: 'Installing', percent: null });
  const output = await host.execute(id, setupArgs(id, folder), folder).catch((error: unknown) => ({
    code: null,
    stdout: '',
    stderr: String(error),
  }));
  const outcome = readSetupOutcome(output.code, `${output.stdout}\n${output.stderr}`);
  if (!outcome.ok) {
    setTool(id, { status: 'Install failed', reasons: outcome.reasons });
    return null;
  }
  let version = expected[id];
  if (!version) {
    const asked = await host.execute(id, TOOLS[id].versionQuery, folder).catch(() => null);
    version = asked ? readToolVersion(id, asked.code, asked.stdout) : 'error';
  }
  setTool(id, { status: 'Installed', version });
  return version;
}
