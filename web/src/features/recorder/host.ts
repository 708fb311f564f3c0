// What the recorder, the agent sessions and the tools' utility commands need beyond the
// helper programs' host: the project's folders, the sign-in token and the agent's snapshot.
import type { PageView } from '../../formats/analytics';
import type { AgentSnapshot } from '../../formats/recorder';
import type { RunnerHost } from '../runner';

export interface RecorderHost extends RunnerHost {
  /** A folder's entries; an empty list when it does not exist. */
  listFolder(path: string): Promise<{ name: string; isDirectory: boolean }[]>;
  /** The signed-in user's access token, or null when nobody is signed in. */
  accessToken(): Promise<string | null>;
  sessionSnapshot(testSessionId: string): Promise<AgentSnapshot>;
  /** A fresh random id (test sessions, request ids, video names). */
  randomId(): string;
  /** Reports that a page of the interface was shown (product analytics). */
  pageView(name: PageView): void;
}
