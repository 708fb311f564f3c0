// One agent-driven test session: the recorder opens the browser (and films it), the browser
// agent works in it, and the session is followed by polling the back end's snapshot of the
// agent's own database until it ends. Stopping asks the agent to stop the test.
import {
  RECORDER_DEBUG_PORT,
  agentArgs,
  agentRecorderArgs,
  agentStopInput,
  agentVideoPath,
  readAgentEvent,
  readRecorderLine,
  recorderInput,
  type AgentSnapshot,
} from '../../formats/recorder';
import { dependenciesFolderOf, joinPath, type ToolProcess } from '../runner';
import type { RecorderHost } from './host';
import { browserLaunches } from './launchGuard';

export type AgentSessionStatus = 'starting' | 'running' | 'stopping' | 'ended' | 'failed';

export interface AgentSessionRequest {
  projectFolder: string;
  projectId: string;
  /** The test the session runs (its name). */
  testId: string;
  url: string;
  workers?: number;
  port?: number;
  locatorPreference?: string;
  webAppPreference?: string;
}

export interface AgentSessionView {
  status: AgentSessionStatus;
  testId: string;
  testSessionId: string;
  url: string;
  snapshot: AgentSnapshot | null;
  /** The agent's events in order ("scenario_started", "session_ended"...). */
  events: string[];
  errors: string[];
  /** Why the latest snapshot could not be read (the agent has not written its database yet). */
  waiting: string | null;
  videoPath: string;
}

export class AgentSessionError extends Error {}

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

export class AgentSession {
  status: AgentSessionStatus = 'starting';
  snapshot: AgentSnapshot | null = null;
  events: string[] = [];
  errors: string[] = [];
  waiting: string | null = null;
  private browser: ToolProcess | null = null;
  private agent: ToolProcess | null = null;
  private timer: ReturnType<typeof setInterval> | null = null;
  private polling = false;

  private constructor(
    private readonly host: RecorderHost,
    readonly request: AgentSessionRequest,
    readonly testSessionId: string,
    readonly videoPath: string,
    private readonly token: string,
    private readonly changed: (session: AgentSession) => void,
    private readonly pollMs: number,
  ) {}

  private get port(): number {
    return this.request.port ?? RECORDER_DEBUG_PORT;
  }

  static async start(
    host: RecorderHost,
    request: AgentSessionRequest,
    changed: (session: AgentSession) => void,
    pollMs = 1000,
  ): Promise<AgentSession> {
    const token = await host.accessToken();
    if (!token) throw new AgentSessionError('Sign in to start an agent session.');
    if (!/^https?:\/\//i.test(request.url))
      throw new AgentSessionError('Enter the address the agent starts at (http or https).');
    const port = request.port ?? RECORDER_DEBUG_PORT;
    const refusal = browserLaunches.begin(request.testId, port);
    if (refusal) throw new AgentSessionError(refusal);
    try {
      const appData = await host.appDataFolder();
      const target = joinPath(appData, '.target');
      const video = agentVideoPath(target, request.projectId, request.testId, host.now(), host.randomId().slice(0, 8));
      const session = new AgentSession(host, request, host.randomId(), video, token, changed, pollMs);
      await session.openBrowser(appData, target);
      return session;
    } catch (error) {
      browserLaunches.end(request.testId, port);
      throw error instanceof AgentSessionError
        ? error
        : new AgentSessionError(`The agent session could not be started: ${message(error)}`);
    }
  }

  private async openBrowser(appData: string, target: string): Promise<void> {
    const folder = dependenciesFolderOf(appData);
    const args = agentRecorderArgs({
      url: this.request.url,
      dependenciesFolder: folder,
      port: this.port,
      locatorPreference: this.request.locatorPreference,
      targetPath: target,
      projectId: this.request.projectId,
      webAppPreference: this.request.webAppPreference,
      videoPath: this.videoPath,
    });
    this.browser = await this.host.spawn('recorder', args, folder, {
      line: (text) => {
        const read = readRecorderLine(text);
        if (read.kind === 'browserOpened' && this.status === 'starting') void this.startAgent(folder);
        else if (read.kind === 'failure') this.fail(read.message);
      },
      close: (code) => {
        this.browser = null;
        if (this.status === 'starting')
          this.fail(`The browser closed before the agent started (exit code ${code ?? 'none'}).`);
      },
      error: (text) => this.fail(text),
    });
  }

  private async startAgent(folder: string): Promise<void> {
    browserLaunches.end(this.request.testId, this.port);
    const args = agentArgs({
      workers: this.request.workers ?? 1,
      url: this.request.url,
      testSessionId: this.testSessionId,
      accessToken: this.token,
    });
    try {
      this.agent = await this.host.spawn('kestrafin-agent', args, folder, {
        line: (text) => {
          const event = readAgentEvent(text);
          if (!event) return;
          this.events.push(event.event);
          this.changed(this);
          if (event.event === 'session_ended') void this.poll();
        },
        close: (code) => void this.agentEnded(code),
        error: (text) => {
          this.errors.push(text);
          this.changed(this);
        },
      });
    } catch (error) {
      this.fail(`The agent could not be started: ${message(error)}`);
      return;
    }
    this.status = 'running';
    this.changed(this);
    this.timer = setInterval(() => void this.poll(), this.pollMs);
    void this.poll();
  }

  private fail(text: string): void {
    this.errors.push(text);
    if (this.status === 'starting') {
      browserLaunches.end(this.request.testId, this.port);
      this.status = 'failed';
      void this.closeBrowser();
    }
    this.changed(this);
  }

  /** Reads the session's snapshot once; a session not yet in the agent's database is waited for. */
  async poll(): Promise<void> {
    if (this.polling) return;
    this.polling = true;
    try {
      this.snapshot = await this.host.sessionSnapshot(this.testSessionId);
      this.waiting = null;
    } catch (error) {
      this.waiting = message(error);
    } finally {
      this.polling = false;
    }
    this.changed(this);
  }

  private async agentEnded(code: number | null): Promise<void> {
    this.agent = null;
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
    await this.poll();
    if (code !== 0 && code !== null && this.status !== 'stopping')
      this.errors.push(`The agent ended with exit code ${code}.`);
    this.status = 'ended';
    await this.closeBrowser();
    this.changed(this);
  }

  private async closeBrowser(): Promise<void> {
    const browser = this.browser;
    if (!browser) return;
    this.browser = null;
    await browser.write(recorderInput('stop_recording')).catch(() => undefined);
    await this.host.stop(browser.pid).catch(() => undefined);
  }

  /** Asks the agent to stop the test; the session ends when the agent exits. */
  async stop(): Promise<void> {
    if (!this.agent || this.status !== 'running') return;
    this.status = 'stopping';
    this.changed(this);
    await this.agent.write(agentStopInput(this.request.testId));
  }

  view(): AgentSessionView {
    return {
      status: this.status,
      testId: this.request.testId,
      testSessionId: this.testSessionId,
      url: this.request.url,
      snapshot: this.snapshot,
      events: [...this.events],
      errors: [...this.errors],
      waiting: this.waiting,
      videoPath: this.videoPath,
    };
  }
}
