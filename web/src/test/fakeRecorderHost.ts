// The recorder's host for tests: the helper programs' fake with project folders listed from its
// files, a stored token, snapshots answered from a queue and counted page views.
import type { AgentSnapshot } from '../formats/recorder';
import { FakeHost } from '../features/runner/fakeHost';
import type { RecorderHost } from '../features/recorder/host';

export class FakeRecorderHost extends FakeHost implements RecorderHost {
  token: string | null = 'tok';
  snapshots: (AgentSnapshot | Error)[] = [];
  ids = 0;
  listFolder = async (path: string) => {
    const names = new Map<string, boolean>();
    for (const file of this.files.keys()) {
      if (!file.startsWith(`${path}/`)) continue;
      const [first, ...rest] = file.slice(path.length + 1).split('/');
      names.set(first, rest.length > 0);
    }
    return [...names].map(([name, isDirectory]) => ({ name, isDirectory }));
  };
  accessToken = async () => this.token;
  sessionSnapshot = async () => {
    const next = this.snapshots.length > 1 ? this.snapshots.shift()! : this.snapshots[0];
    if (!next || next instanceof Error) throw next ?? new Error('Kestrafin DB not found at /x');
    return next;
  };
  randomId = () => `id-${++this.ids}`;
  pages: string[] = [];
  pageView = (name: string) => void this.pages.push(name);
}
