// One recording, in a browser or on a mobile device: the recorder started with the project's
// settings, its recorded actions turned into steps as they arrive, the standard-input commands
// (storage states included), and saving the steps as a new test case of the recording's kind
// with the elements no page could take in that kind's common component.
import { TRACKED_EVENTS } from '../../formats/analytics';
import { checkNewFileName } from '../../formats/fileNames';
import { FILE_TYPES, firstFreeName } from '../../formats/fileTypes';
import {
  ElementPlacer,
  RECORDER_DEBUG_PORT,
  RECORDING_TARGETS,
  mobileRecorderArgs,
  mobileStateOf,
  pageDataOf,
  pickedElement,
  readRecorderLine,
  recorderArgs,
  recorderInput,
  stepOfEvent,
  type MobileRecorderOptions,
  type PageData,
  type RecordedElement,
  type RecorderCommandName,
  type RecorderOptions,
  type RecordingKind,
} from '../../formats/recorder';
import { readRunnerLine, recorderCommand, runStepsInBrowserArgs } from '../../formats/runner';
import {
  ProjectIndex,
  emptyMetadata,
  pageTestCaseType,
  projectFilesOn,
  readPageFile,
  readTestCase,
  writePageFile,
  writeStepLine,
  writeTestCase,
  type PageFile,
  type Step,
} from '../../formats/steps';
import { dependenciesFolderOf, joinPath, runnerContext, type ToolProcess } from '../runner';
import type { RecorderHost } from './host';
import { browserLaunches } from './launchGuard';

export type RecordingStatus = 'starting' | 'recording' | 'stopping' | 'stopped' | 'failed';

export interface RecordingRequest {
  projectFolder: string;
  projectId: string;
  /** The test the recording belongs to (a new test's name, or an existing test's path). */
  testId: string;
  url?: string;
  /** Replays this test's steps (its path in the project) into the browser before recording. */
  replayTest?: string;
  environment?: string;
  /** Recorder settings beyond the address (browser, window, preferences). */
  settings?: Partial<Omit<RecorderOptions, 'url' | 'dependenciesFolder' | 'targetPath' | 'projectId' | 'replaySteps'>>;
  /** Records on a mobile device instead of in a browser; `app` names the app in the test case. */
  mobile?: MobileRecorderOptions & { app?: string };
}

/** The folder of the project's storage states. */
export const STORAGE_STATE_FOLDER = FILE_TYPES.COOKIES.folder ?? 'storage-states';
/** How long the recorder has to write a storage state it was asked for. */
export const STORAGE_STATE_WAIT_MS = 10_000;

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** What a view shows of a recording: copies, so later lines do not change a rendered frame. */
export interface RecordingView {
  kind: RecordingKind;
  status: RecordingStatus;
  testId: string;
  url: string;
  /** The recorded steps as their lines are written. */
  steps: string[];
  /** Failures the user must see (the recorder's errors, actions that could not become steps). */
  errors: string[];
  /** Windows and tabs opened and closed, and other things the recorder reported. */
  notes: string[];
  debugPort: number | null;
  videoPath: string | null;
  /** Elements of this recording that go to the common component on save. */
  unplacedElements: string[];
  replaying: boolean;
  /** The existing test the recording adds its steps to (its path in the project). */
  replayTest: string | null;
  savedAs: string | null;
  /** The page the browser shows, as the recorder last reported it. */
  page: PageData | null;
  /** The device and app the mobile recorder opened. */
  device: string | null;
  /** The mobile recorder's last reported state and screen. */
  mobileState: string | null;
  /** The file in which the mobile recorder keeps what it recorded. */
  recordingFile: string | null;
  /** Storage states saved from this recording (paths in the project). */
  storageStates: string[];
}

export class RecordingError extends Error {}

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

async function readPages(host: RecorderHost, projectFolder: string) {
  const files = projectFilesOn(projectFolder, {
    readDir: (path) => host.listFolder(path),
    async readTextFile(path) {
      const text = await host.readText(path);
      if (text === null) throw new Error(`${path} cannot be read`);
      return text;
    },
  });
  const index = await ProjectIndex.build(files);
  return index.allPages();
}

export class Recording {
  readonly steps: Step[] = [];
  status: RecordingStatus = 'starting';
  errors: string[] = [];
  notes: string[] = [];
  debugPort: number | null = null;
  videoPath: string | null = null;
  replaying = false;
  savedAs: string | null = null;
  page: PageData | null = null;
  device: string | null = null;
  mobileState: string | null = null;
  recordingFile: string | null = null;
  readonly storageStates: string[] = [];
  private process: ToolProcess | null = null;
  private replay: ToolProcess | null = null;
  private readonly pageFiles = new Map<string, string>();

  private constructor(
    private readonly host: RecorderHost,
    readonly request: RecordingRequest,
    private readonly placer: ElementPlacer,
    private readonly changed: (recording: Recording) => void,
  ) {}

  private get port(): number | null {
    return this.request.replayTest ? RECORDER_DEBUG_PORT : null;
  }

  get kind(): RecordingKind {
    return this.request.mobile ? 'mobile' : 'web';
  }

  private get target() {
    return RECORDING_TARGETS[this.kind];
  }

  /**
   * Starts the recorder. Refused (a RecordingError with the exact text) while a browser for the
   * same test and port is still opening.
   */
  static async start(
    host: RecorderHost,
    request: RecordingRequest,
    changed: (recording: Recording) => void,
  ): Promise<Recording> {
    if (request.mobile && request.replayTest)
      throw new RecordingError('Steps can be replayed before recording only in a browser.');
    const port = request.replayTest ? RECORDER_DEBUG_PORT : null;
    const refusal = browserLaunches.begin(request.testId, port);
    if (refusal) throw new RecordingError(refusal);
    try {
      const pages = await readPages(host, request.projectFolder).catch(() => []);
      const placer = new ElementPlacer(pages, RECORDING_TARGETS[request.mobile ? 'mobile' : 'web'].commonPath);
      const recording = new Recording(host, request, placer, changed);
      for (const page of pages)
        if (!recording.pageFiles.has(page.pagePath)) recording.pageFiles.set(page.pagePath, page.file);
      await recording.launch();
      return recording;
    } catch (error) {
      browserLaunches.end(request.testId, port);
      throw error instanceof RecordingError
        ? error
        : new RecordingError(`The recorder could not be started: ${message(error)}`);
    }
  }

  private async launch(): Promise<void> {
    const appData = await this.host.appDataFolder();
    const options: RecorderOptions = {
      ...this.request.settings,
      url: this.request.url,
      dependenciesFolder: dependenciesFolderOf(appData),
      targetPath: joinPath(appData, '.target'),
      projectId: this.request.projectId,
      replaySteps: Boolean(this.request.replayTest),
    };
    const mobile = this.request.mobile;
    const args = mobile ? mobileRecorderArgs({ ...options, mobile }) : recorderArgs(options);
    this.host.track(TRACKED_EVENTS.recordSteps, { replay: Boolean(this.request.replayTest) });
    this.process = await this.host.spawn('recorder', args, dependenciesFolderOf(appData), {
      line: (text) => this.read(text),
      close: (code) => this.closed(code),
      error: (text) => this.fail(text),
    });
  }

  private opened(): void {
    browserLaunches.end(this.request.testId, this.port);
  }

  private fail(text: string): void {
    this.errors.push(text);
    if (this.status === 'starting') {
      this.status = 'failed';
      this.opened();
    }
    this.changed(this);
  }

  private read(line: string): void {
    const read = readRecorderLine(line);
    switch (read.kind) {
      case 'browserOpened':
        this.opened();
        this.debugPort = read.debugPort;
        if (this.status === 'starting') this.status = 'recording';
        if (this.request.replayTest) void this.startReplay(read.debugPort ?? RECORDER_DEBUG_PORT);
        break;
      case 'event':
        this.recorded(read.event);
        break;
      case 'pageData':
        this.page = pageDataOf(read.data) ?? this.page;
        break;
      case 'mobileOpened': {
        this.opened();
        if (this.status === 'starting') this.status = 'recording';
        const state = mobileStateOf(read.data);
        this.device = state.text || this.request.mobile?.device || this.request.mobile?.os || null;
        break;
      }
      case 'mobileState': {
        const state = mobileStateOf(read.data);
        if (state.event) this.recorded(state.event);
        if (state.text) this.mobileState = state.text;
        break;
      }
      case 'mobileFile':
        this.recordingFile = read.path;
        break;
      case 'browserEvent':
        this.notes.push(read.event.replace('_', ' '));
        break;
      case 'dependenciesDownloaded':
        this.notes.push('The browser is set up.');
        break;
      case 'failure':
        this.fail(read.message);
        return;
      case 'videoPath':
        this.videoPath = read.path;
        break;
      default:
        return;
    }
    this.changed(this);
  }

  /** One recorded action: a picked element is noted, anything else becomes a step. */
  private recorded(event: Record<string, unknown>): void {
    const picked = pickedElement(event);
    if (picked) {
      this.notes.push(`Picked ${this.placer.place(picked)}`);
      return;
    }
    try {
      this.steps.push(stepOfEvent(event, this.placer, this.kind));
    } catch (error) {
      this.errors.push(message(error));
    }
  }

  private closed(code: number | null): void {
    if (this.status === 'starting') {
      this.opened();
      const what = this.kind === 'mobile' ? 'the device opened' : 'its browser opened';
      this.errors.push(`The recorder ended before ${what} (exit code ${code ?? 'none'}).`);
      this.status = 'failed';
    } else if (this.status !== 'failed') {
      this.status = 'stopped';
    }
    this.process = null;
    if (this.replay) void this.host.stop(this.replay.pid).catch(() => undefined);
    this.changed(this);
  }

  /** Replays the test's steps into the recorder's browser through the runner. */
  private async startReplay(debugPort: number): Promise<void> {
    const context = await runnerContext(this.host, this.request.projectFolder);
    const args = runStepsInBrowserArgs(context, {
      test: this.request.replayTest ?? '',
      debugPort,
      environment: this.request.environment,
    });
    this.replaying = true;
    try {
      this.replay = await this.host.spawn('cli', args, dependenciesFolderOf(context.appDataFolder), {
        line: (text) => {
          const read = readRunnerLine(text);
          if (read.kind === 'remoteCommand') void this.write(recorderCommand(read.command, read.value));
          else if (read.kind === 'remoteDone') this.replayEnded();
        },
        close: () => this.replayEnded(),
      });
    } catch (error) {
      this.replaying = false;
      this.errors.push(`The test's steps could not be replayed: ${message(error)}`);
    }
    this.changed(this);
  }

  private replayEnded(): void {
    if (!this.replaying) return;
    this.replaying = false;
    const replay = this.replay;
    this.replay = null;
    if (replay) void this.host.stop(replay.pid).catch(() => undefined);
    this.changed(this);
  }

  private async write(line: string): Promise<void> {
    if (!this.process) throw new RecordingError('The recorder is not running.');
    await this.process.write(line);
  }

  /** Sends one command to the recorder's standard input. */
  command(name: RecorderCommandName, argument?: string, second?: string): Promise<void> {
    return this.write(recorderInput(name, argument, second));
  }

  /** Picks one element in the browser; the recorder answers with an event. */
  pickElement(page?: string): Promise<void> {
    this.host.track(TRACKED_EVENTS.pickElement, {});
    return this.command('pick_element', page);
  }

  /**
   * Asks the recorder to save the browser's storage state (cookies and local storage) as
   * `name` in the project's storage states ("_1", "_2"... when the name is taken) and waits for
   * the file. Returns its path; refused when the recorder does not write it in time.
   */
  async saveStorageState(name: string, waitMs = STORAGE_STATE_WAIT_MS): Promise<string> {
    if (this.status !== 'recording') throw new RecordingError('Storage states are saved while recording.');
    const check = checkNewFileName(name, '.json');
    if (!check.ok) throw new RecordingError(check.message);
    const root = this.request.projectFolder.replace(/\/+$/, '');
    const folder = `${root}/${STORAGE_STATE_FOLDER}`;
    await this.host.createFolder(folder);
    const path = await firstFreeName(folder, check.fileName, (file) => this.host.exists(file));
    await this.command('get_storage_state', path);
    const relative = path.slice(root.length + 1);
    for (let waited = 0; !(await this.host.exists(path)); waited += 200) {
      if (waited >= waitMs)
        throw new RecordingError(`The recorder did not save the storage state ${relative} in ${waitMs / 1000} s.`);
      await pause(200);
    }
    this.storageStates.push(relative);
    this.changed(this);
    return path;
  }

  /** Loads a storage state of the project (its path in the project) into the recorder's browser. */
  loadStorageState(relative: string): Promise<void> {
    const root = this.request.projectFolder.replace(/\/+$/, '');
    return this.command('set_storage_state', `${root}/${relative}`);
  }

  /** Asks the recorder to end; it closes its browser and exits. */
  async stop(): Promise<void> {
    if (!this.process || this.status === 'stopping') return;
    this.status = 'stopping';
    this.changed(this);
    await this.command('stop_recording');
  }

  /** Ends the recorder and everything it started without waiting for it. */
  async kill(): Promise<void> {
    if (this.process) await this.host.stop(this.process.pid);
  }

  view(): RecordingView {
    return {
      kind: this.kind,
      status: this.status,
      testId: this.request.testId,
      url: this.request.url ?? '',
      steps: this.steps.map((step) => writeStepLine(step).trimEnd()),
      errors: [...this.errors],
      notes: [...this.notes],
      debugPort: this.debugPort,
      videoPath: this.videoPath,
      unplacedElements: (this.placer.added.get(this.target.commonPath) ?? []).map((element) => element.name),
      replaying: this.replaying,
      replayTest: this.request.replayTest ?? null,
      savedAs: this.savedAs,
      page: this.page,
      device: this.device,
      mobileState: this.mobileState,
      recordingFile: this.recordingFile,
      storageStates: [...this.storageStates],
    };
  }

  /**
   * Saves the steps as a new test case named `name` in "test/web" (a mobile recording: in
   * "test/mobile", with its app and system) with "_1", "_2"... when the name is taken, and the
   * new elements into their pages. Returns the test case's path.
   */
  async save(name: string): Promise<string> {
    if (this.steps.length === 0) throw new RecordingError('Nothing was recorded yet.');
    if (this.request.replayTest) return this.addToTest(this.request.replayTest);
    const target = this.target;
    const check = checkNewFileName(name, target.suffix);
    if (!check.ok) throw new RecordingError(check.message);
    const root = this.request.projectFolder.replace(/\/+$/, '');
    await this.savePages(root);
    const folder = `${root}/${target.testFolder}`;
    await this.host.createFolder(folder);
    const path = await firstFreeName(folder, check.fileName, (file) => this.host.exists(file));
    const metadata = emptyMetadata();
    const mobile = this.request.mobile;
    if (mobile) {
      metadata.mobileApp = mobile.app ?? '';
      metadata.mobileOs = [mobile.os.toLowerCase()];
    }
    const text = writeTestCase({ metadata, manualSteps: [], steps: this.steps }, { testCaseType: this.kind });
    await this.host.writeText(path, text);
    this.savedAs = path;
    this.changed(this);
    return path;
  }

  /** Adds the steps to the end of the test that was replayed (read afresh), and the new elements to their pages. */
  private async addToTest(relative: string): Promise<string> {
    const root = this.request.projectFolder.replace(/\/+$/, '');
    const path = `${root}/${relative}`;
    const text = await this.host.readText(path);
    if (text === null)
      throw new RecordingError(`${relative} cannot be read any more: save the steps as a new test case.`);
    await this.savePages(root);
    const file = readTestCase(text, { testCaseType: 'web' });
    file.steps.push(...this.steps);
    await this.host.writeText(path, writeTestCase(file, { testCaseType: 'web' }));
    this.steps.length = 0;
    this.savedAs = path;
    this.changed(this);
    return path;
  }

  /** Adds this recording's new elements to their pages (read afresh, so edits made meanwhile stay). */
  private async savePages(root: string): Promise<void> {
    const target = this.target;
    for (const [pagePath, elements] of this.placer.added) {
      const relative = pagePath === target.commonPath ? target.commonFile : this.pageFiles.get(pagePath);
      if (!relative) continue;
      const file = `${root}/${relative}`;
      const text = await this.host.readText(file);
      const page: PageFile =
        text === null
          ? { summary: 'Elements recorded outside the pages of the project', elements: [], functions: [] }
          : readPageFile(text, { testCaseType: pageTestCaseType(relative), currentPage: pagePath });
      const names = new Set(page.elements.map((element) => element.name));
      page.elements.push(...elements.filter((element) => !names.has(element.name)));
      await this.host.createFolder(file.slice(0, file.lastIndexOf('/')));
      await this.host.writeText(file, writePageFile(page));
    }
    this.placer.commit();
  }
}

/**
 * Opens the recorder to pick one element at `url` and gives the element the user picked (the
 * page editor fills an element with it). Rejects when the recorder fails or ends first.
 */
export async function pickOneElement(
  host: RecorderHost,
  request: { projectId: string; url?: string },
): Promise<RecordedElement> {
  const appData = await host.appDataFolder();
  const folder = dependenciesFolderOf(appData);
  const args = recorderArgs({
    url: request.url,
    pickElement: true,
    dependenciesFolder: folder,
    targetPath: joinPath(appData, '.target'),
    projectId: request.projectId,
  });
  host.track(TRACKED_EVENTS.pickElement, {});
  return new Promise((resolve, reject) => {
    let settled = false;
    let child: ToolProcess | null = null;
    const finish = (outcome: () => void) => {
      if (settled) return;
      settled = true;
      outcome();
      if (child) {
        const started = child;
        void started
          .write(recorderInput('stop_recording'))
          .catch(() => undefined)
          .then(() => host.stop(started.pid))
          .catch(() => undefined);
      }
    };
    host
      .spawn('recorder', args, folder, {
        line: (text) => {
          const read = readRecorderLine(text);
          if (read.kind === 'failure') finish(() => reject(new RecordingError(read.message)));
          if (read.kind !== 'event') return;
          const element = pickedElement(read.event) ?? pickedElement({ ...read.event, picked: true });
          if (element) finish(() => resolve(element));
        },
        close: (code) => {
          child = null;
          finish(() =>
            reject(
              new RecordingError(`The recorder ended before an element was picked (exit code ${code ?? 'none'}).`),
            ),
          );
        },
        error: (text) => finish(() => reject(new RecordingError(text))),
      })
      .then((started) => {
        child = started;
        if (settled) void host.stop(started.pid).catch(() => undefined);
      })
      .catch((error) =>
        finish(() => reject(new RecordingError(`The recorder could not be started: ${message(error)}`))),
      );
  });
}
