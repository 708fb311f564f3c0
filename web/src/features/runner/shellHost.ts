// The helper programs' host made of the real program: the back end's download, stop and
// probe, the shell's program starts (by scope name, in the tools' folder), the page's files
// and the product web service.
import * as account from '../../backend/account';
import * as files from '../../backend/files';
import { programVersion } from '../../backend/platform';
import * as tools from '../../backend/tools';
import { interfaceConfig } from '../../services/config';
import { webService } from '../../services/productService';
import type { RunnerHost } from './host';

/** Analytics seam: the product-analytics client plugs in here when it exists. */
let tracker: (event: string, properties?: Record<string, unknown>) => void = () => undefined;
export function setTracker(track: typeof tracker): void {
  tracker = track;
}

export function shellRunnerHost(): RunnerHost {
  return {
    programVersion,
    appDataFolder: files.appDataFolder,
    cacheFolder: files.appCacheFolder,
    toolStoreUrl: () => interfaceConfig.s3BucketUrl,
    async expectedVersions(version) {
      const answer = await webService.request('GET', '/s3/dependency_version', {
        withoutSignIn: true,
        query: { ide_version: version },
      });
      return 'status' in answer && answer.status >= 200 && answer.status < 300 ? answer.data : null;
    },
    exists: (path) => files.exists(path).catch(() => false),
    readText: (path) => files.readText(path).catch(() => null),
    writeText: files.writeText,
    createFolder: files.createFolder,
    async remove(path) {
      if (!(await files.exists(path).catch(() => false))) return;
      await files.removeFolder(path).catch(() => files.removeFile(path));
    },
    downloadFile: tools.downloadArchive,
    onDownloadEvents: tools.onDownloadEvents,
    execute: (tool, args, folder) => tools.executeHelper(tool, args, folder),
    spawn: (tool, args, folder, handlers) => tools.spawnHelper(tool, args, folder, handlers),
    stop: tools.stopHelper,
    ping: account.ping,
    reachable: tools.addressAnswers,
    track: (event, properties) => tracker(event, properties),
    now: () => Date.now(),
  };
}
