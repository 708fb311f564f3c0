// @vitest-environment happy-dom
// On demand: `npx vitest bench --run src/features/editors/testCaseEditor.bench.tsx`. A 5,000-step
// test case open in its editor: one typed change to the document, drawn again (goal: input to
// paint under 50 ms). Peer in the same run: reading and writing the same text without drawing.
import { MODULE_COMMANDS } from '../../generated/protocol';
import { act, render } from '@testing-library/react';
import { bench, describe } from 'vitest';
import { readTestCase, writeTestCase } from '../../formats/steps';
import { Generator } from '../../formats/steps/generate.testdata';
import { MemoryFiles, mockProgram } from '../../test/fixtures';
import { FileEditor } from './FileEditor';
import { folderListing } from './listing.testdata';
import { useSessions } from './sessions';

const PATH = '/bench/test/long.web.tc.zelt';
const text = writeTestCase(new Generator(2024).testCase(5000));
const files = new MemoryFiles({ [PATH]: text });
mockProgram({ [MODULE_COMMANDS['Fs.readDir']]: folderListing(files) }, files);
render(<FileEditor projectPath="/bench" path={PATH} text={text} />);
let round = 0;

describe('5,000-step test case in its editor', () => {
  bench(
    'a typed change drawn again',
    () => {
      round += 1;
      const summary = `>>summary: round ${round}`;
      act(() => useSessions.getState().edit(PATH, text.replace(/^>>summary:.*$/m, summary), 'summary'));
    },
    { iterations: 10 },
  );

  bench(
    'peer: the text read and written',
    () => {
      writeTestCase(readTestCase(text, { testCaseType: 'web' }));
    },
    { iterations: 10 },
  );
});
