// @vitest-environment happy-dom
// On demand: `npx vitest bench --run src/features/editors/testCaseEditor.bench.tsx`. A 5,000-step
// test case open in its editor: a typed change (the summary; a step's value through its chip),
// read, written and drawn again (goal: input to paint under 50 ms). Peer in the same run: the
// full redraw the editor did before it drew only the rows in view and read only what changed:
// every step read, written and drawn.
import { act, fireEvent, render } from '@testing-library/react';
import { MODULE_COMMANDS } from '../../generated/protocol';
import { bench, describe } from 'vitest';
import { readTestCase, writeTestCase } from '../../formats/steps';
import { Generator } from '../../formats/steps/generate.testdata';
import { MemoryFiles, mockProgram } from '../../test/fixtures';
import { FileEditor } from './FileEditor';
import { folderListing } from './listing.testdata';
import { useSessions } from './sessions';
import { StepRow, type RowActions } from './StepList';
import { defaultCatalog } from '../../formats/steps';

const PATH = '/bench/test/long.web.tc.zelt';
const text = writeTestCase(new Generator(2024).testCase(5000));
const files = new MemoryFiles({ [PATH]: text });
mockProgram({ [MODULE_COMMANDS['Fs.readDir']]: folderListing(files) }, files);
const editor = render(<FileEditor projectPath="/bench" path={PATH} text={text} />);
const peer = render(<ol />);
let round = 0;

/** A value chip of a step in view, to type into. */
function valueChip(): HTMLElement {
  const chip = editor.container.querySelector<HTMLElement>('.step [data-chip="value"]:not([disabled])');
  if (!chip) throw new Error('No value chip in view');
  return chip;
}

const noActions = new Proxy(
  {},
  { get: (_, name) => (name === 'topOf' ? (index: number) => index * 30 : () => false) },
) as RowActions;

describe('5,000-step test case in its editor', () => {
  bench(
    'the summary typed, read and drawn again',
    () => {
      round += 1;
      const summary = `>>summary: round ${round}`;
      act(() => useSessions.getState().edit(PATH, text.replace(/^>>summary:.*$/m, summary), 'summary'));
    },
    { iterations: 10 },
  );

  bench(
    "a step's value typed through its chip, written, read and drawn again",
    () => {
      round += 1;
      act(() => valueChip().click());
      const input = editor.container.querySelector<HTMLInputElement>('.step input.chip-input')!;
      act(() => fireEvent.change(input, { target: { value: `typed ${round}` } }));
      act(() => fireEvent.keyDown(input, { key: 'Enter' }));
    },
    { iterations: 10 },
  );

  bench(
    'peer: the full redraw (every step read, written and drawn)',
    () => {
      const file = readTestCase(text, { testCaseType: 'web' });
      writeTestCase(file);
      act(() =>
        peer.rerender(
          <ol>
            {file.steps.map((step, index) => (
              <StepRow
                key={index}
                step={step}
                index={index}
                selected={false}
                inRun={false}
                takeFocus={false}
                dropTarget={false}
                editingCode={false}
                codeError={null}
                catalog={defaultCatalog}
                actions={noActions}
              />
            ))}
          </ol>,
        ),
      );
    },
    // Seconds a run: few runs, so the worker still answers its runner between benches.
    { iterations: 5, warmupIterations: 1 },
  );
});
