// The recorder feature's state: the current recording and the current agent session, with the
// actions behind the recorder panel and the agent session view.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { PAGE_VIEWS } from '../../formats/analytics';
import { useStore } from 'zustand';
import { AgentSession, type AgentSessionRequest, type AgentSessionView } from './agentSession';
import type { RecorderHost } from './host';
import type { RecordedElement } from '../../formats/recorder';
import {
  Recording,
  STORAGE_STATE_FOLDER,
  pickOneElement,
  type RecordingRequest,
  type RecordingView,
} from './recording';

export interface RecorderState {
  recording: RecordingView | null;
  agent: AgentSessionView | null;
  /** The last refusal or failure of an action (shown until the next action). */
  problem: string | null;
}

export interface RecorderActions {
  startRecording(request: RecordingRequest): Promise<boolean>;
  stopRecording(): Promise<void>;
  pickElement(page?: string): Promise<void>;
  /** Saves the recording; the new test case's path, or null (the problem says why). */
  saveRecording(name: string): Promise<string | null>;
  /** Saves the browser's storage state under `name`; its path, or null (the problem says why). */
  saveStorageState(name: string): Promise<string | null>;
  /** Loads a storage state of the project (its path in the project) into the browser. */
  loadStorageState(relative: string): Promise<void>;
  /** The project's storage states, as paths in the project. */
  listStorageStates(projectFolder: string): Promise<string[]>;
  closeRecording(): void;
  startAgent(request: AgentSessionRequest): Promise<boolean>;
  stopAgent(): Promise<void>;
  closeAgent(): void;
  /** The recorder panel was shown. */
  recorderShown(): void;
}

export type RecorderStore = StoreApi<RecorderState & RecorderActions>;

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function createRecorderStore(host: RecorderHost, agentPollMs = 1000): RecorderStore {
  let recording: Recording | null = null;
  let agent: AgentSession | null = null;
  return createStore<RecorderState & RecorderActions>()((set) => {
    const attempt = async (action: () => Promise<void>): Promise<boolean> => {
      try {
        await action();
        return true;
      } catch (error) {
        set({ problem: message(error) });
        return false;
      }
    };
    // Saves something of the current recording: its path, or null with the problem set.
    const savedPath = async (save: (current: Recording) => Promise<string>): Promise<string | null> => {
      set({ problem: null });
      let path: string | null = null;
      await attempt(async () => {
        if (!recording) throw new Error('There is no recording to save.');
        path = await save(recording);
      });
      return path;
    };
    return {
      recording: null,
      agent: null,
      problem: null,

      startRecording(request) {
        set({ problem: null });
        return attempt(async () => {
          const started = await Recording.start(host, request, (changed) => {
            if (changed === recording) set({ recording: changed.view() });
          });
          if (recording && recording.status !== 'stopped' && recording.status !== 'failed') void recording.kill();
          recording = started;
          set({ recording: started.view() });
        });
      },

      async stopRecording() {
        await attempt(async () => recording?.stop());
      },

      async pickElement(page) {
        set({ problem: null });
        await attempt(async () => recording?.pickElement(page));
      },

      saveRecording: (name) => savedPath((current) => current.save(name)),
      saveStorageState: (name) => savedPath((current) => current.saveStorageState(name)),

      async loadStorageState(relative) {
        set({ problem: null });
        await attempt(async () => recording?.loadStorageState(relative));
      },

      async listStorageStates(projectFolder) {
        const folder = `${projectFolder.replace(/\/+$/, '')}/${STORAGE_STATE_FOLDER}`;
        const entries = await host.listFolder(folder);
        return entries
          .filter((entry) => !entry.isDirectory && entry.name.toLowerCase().endsWith('.json'))
          .map((entry) => `${STORAGE_STATE_FOLDER}/${entry.name}`)
          .sort();
      },

      closeRecording() {
        if (recording && recording.status !== 'stopped' && recording.status !== 'failed') void recording.kill();
        recording = null;
        set({ recording: null, problem: null });
      },

      startAgent(request) {
        set({ problem: null });
        return attempt(async () => {
          const started = await AgentSession.start(
            host,
            request,
            (changed) => {
              if (changed === agent) set({ agent: changed.view() });
            },
            agentPollMs,
          );
          agent = started;
          set({ agent: started.view() });
        });
      },

      async stopAgent() {
        await attempt(async () => agent?.stop());
      },

      closeAgent() {
        agent = null;
        set({ agent: null, problem: null });
      },

      recorderShown: () => host.pageView(PAGE_VIEWS.webRecorder),
    };
  });
}

let shared: RecorderStore | null = null;
let sharedMobile: RecorderStore | null = null;
let sharedHost: RecorderHost | null = null;

/**
 * The program's recorder stores, made at start-up with the program's host: one for the web
 * recorder and the agent sessions, one for the mobile recorder, so both can record at once.
 */
export function installRecorderHost(host: RecorderHost): RecorderStore {
  sharedHost = host;
  shared = createRecorderStore(host);
  sharedMobile = createRecorderStore(host);
  return shared;
}

/** Opens the recorder to pick one element (the page editor fills an element with it). */
export function pickPageElement(request: { projectId: string; url?: string }): Promise<RecordedElement> {
  if (!sharedHost) return Promise.reject(new Error('the recorder is not set up yet'));
  return pickOneElement(sharedHost, request);
}

export type RecorderStoreKind = 'web' | 'mobile';

export function recorderStore(kind: RecorderStoreKind = 'web'): RecorderStore {
  const store = kind === 'mobile' ? sharedMobile : shared;
  if (!store) throw new Error('the recorder is not set up yet');
  return store;
}

export function useRecorder<T>(
  pick: (state: RecorderState & RecorderActions) => T,
  kind: RecorderStoreKind = 'web',
): T {
  return useStore(recorderStore(kind), pick);
}
