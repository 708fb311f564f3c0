// One recording: the recorder started with the project's settings, its recorded actions turned
// into steps as they arrive, the standard-input commands, and saving the steps as a new web
// test case with the elements no page could take in the common component.
import { TRACKED_EVENTS } from '../../formats/analytics';
import { checkNewFileName } from '../../formats/fileNames';
import { firstFreeName } from '../../formats/fileTypes';
import {
  COMMON_COMPONENT_FILE,
  COMMON_COMPONENT_PATH,
  ElementPlacer,
  RECORDED_TEST_FOLDER,
  RECORDER_DEBUG_PORT,
  pickedElement,
  readRecorderLine,
  recorderArgs,
  recorderInput,
  stepOfEvent,
  type RecordedElement,
  type RecorderCommandName,
  type RecorderOptions,
} from '../../formats/recorder';
import { readRunnerLine, recorderCommand, runStepsInBrowserArgs } from '../../formats/runner';
import {
  ProjectIndex,
  emptyMetadata,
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
}

/** What a view shows of a recording: copies, so later lines do not change a rendered frame. */
export interface RecordingView {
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

  /**
   * Starts the recorder. Refused (a RecordingError with the exact text) while a browser for the
   * same test and port is still opening.
   */
  static async start(
    host: RecorderHost,
    request: RecordingRequest,
    changed: (recording: Recording) => void,
  ): Promise<Recording> {
    const port = request.replayTest ? RECORDER_DEBUG_PORT : null;
    const refusal = browserLaunches.begin(request.testId, port);
    if (refusal) throw new RecordingError(refusal);
    try {
      const pages = await readPages(host, request.projectFolder).catch(() => []);
      const recording = new Recording(host, request, new ElementPlacer(pages), changed);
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
    const args = recorderArgs({
      ...this.request.settings,
      url: this.request.url,
      dependenciesFolder: dependenciesFolderOf(appData),
      targetPath: joinPath(appData, '.target'),
      projectId: this.request.projectId,
      replaySteps: Boolean(this.request.replayTest),
    });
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
      case 'event': {
        const picked = pickedElement(read.event);
        if (picked) {
          this.notes.push(`Picked ${this.placer.place(picked)}`);
          break;
        }
        try {
          this.steps.push(stepOfEvent(read.event, this.placer));
        } catch (error) {
          this.errors.push(message(error));
        }
        break;
      }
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

  private closed(code: number | null): void {
    if (this.status === 'starting') {
      this.opened();
      this.errors.push(`The recorder ended before its browser opened (exit code ${code ?? 'none'}).`);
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
      status: this.status,
      testId: this.request.testId,
      url: this.request.url ?? '',
      steps: this.steps.map((step) => writeStepLine(step).trimEnd()),
      errors: [...this.errors],
      notes: [...this.notes],
      debugPort: this.debugPort,
      videoPath: this.videoPath,
      unplacedElements: (this.placer.added.get(COMMON_COMPONENT_PATH) ?? []).map((element) => element.name),
      replaying: this.replaying,
      replayTest: this.request.replayTest ?? null,
      savedAs: this.savedAs,
    };
  }

  /**
   * Saves the steps as a new web test case named `name` in "test/web" (with "_1", "_2"... when
   * the name is taken) and the new elements into their pages. Returns the test case's path.
   */
  async save(name: string): Promise<string> {
    if (this.steps.length === 0) throw new RecordingError('Nothing was recorded yet.');
    if (this.request.replayTest) return this.addToTest(this.request.replayTest);
    const check = checkNewFileName(name, '.web.tc.zelt');
    if (!check.ok) throw new RecordingError(check.message);
    const root = this.request.projectFolder.replace(/\/+$/, '');
    await this.savePages(root);
    const folder = `${root}/${RECORDED_TEST_FOLDER}`;
    await this.host.createFolder(folder);
    const path = await firstFreeName(folder, check.fileName, (file) => this.host.exists(file));
    const text = writeTestCase(
      { metadata: emptyMetadata(), manualSteps: [], steps: this.steps },
      { testCaseType: 'web' },
    );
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
    for (const [pagePath, elements] of this.placer.added) {
      const relative = pagePath === COMMON_COMPONENT_PATH ? COMMON_COMPONENT_FILE : this.pageFiles.get(pagePath);
      if (!relative) continue;
      const file = `${root}/${relative}`;
      const text = await this.host.readText(file);
      const page: PageFile =
        text === null
          ? { summary: 'Elements recorded outside the pages of the project', elements: [], functions: [] }
          : readPageFile(text, { testCaseType: 'web', currentPage: pagePath });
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
