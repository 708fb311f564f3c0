// Above a test case: its data file (".tc.zelt" -> ".td.zelt" beside it), opened and made when
// missing.
import { errorText } from '../../backend/errors';
import * as files from '../../backend/files';
import { testDataPathOf } from '../../formats/steps';
import { notify } from '../../ui';
import { workspaceStore, type EditorProps } from '../workspace';
import { DATA_EVENTS, track } from './analytics';

export function TestCaseDataItem({ path, fileType, openFile }: EditorProps) {
  if (!path.toLowerCase().endsWith('.tc.zelt') || !fileType.endsWith('TEST_CASE')) return null;
  const dataPath = testDataPathOf(path);
  const open = async () => {
    try {
      if (!(await files.exists(dataPath))) {
        await files.writeText(dataPath, '');
        workspaceStore.getState().folderChanged();
      }
      track(DATA_EVENTS.testDataSelected, { testCase: path });
      openFile(dataPath);
    } catch (error) {
      notify(`Test data: ${errorText(error)}`);
    }
  };
  return (
    <button className="test-data-button" title={`Open ${dataPath.split(/[\\/]/).pop()}`} onClick={() => void open()}>
      Test data
    </button>
  );
}
