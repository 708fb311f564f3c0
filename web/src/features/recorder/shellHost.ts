// The recorder's host made of the real program: the helper programs' host, the project's
// folders through the shell, the stored sign-in and the back end's session snapshot.
import { readToken } from '../../backend/account';
import { sessionSnapshot } from '../../backend/agentSession';
import * as files from '../../backend/files';
import { productAnalytics } from '../../services/analytics';
import type { RunnerHost } from '../runner';
import type { RecorderHost } from './host';

export function shellRecorderHost(runner: RunnerHost): RecorderHost {
  return {
    ...runner,
    listFolder: (path) => files.listFolder(path).catch(() => []),
    async accessToken() {
      const record = await readToken<{ access_token?: unknown }>().catch(() => null);
      return typeof record?.access_token === 'string' && record.access_token !== '' ? record.access_token : null;
    },
    sessionSnapshot: (testSessionId) => sessionSnapshot(testSessionId),
    randomId: () => crypto.randomUUID(),
    pageView: (name) => productAnalytics.page(name),
  };
}
