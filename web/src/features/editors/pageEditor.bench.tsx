// @vitest-environment happy-dom
// On demand: `npx vitest bench --run src/features/editors/pageEditor.bench.tsx`. A page of 2,000
// steps in 20 functions open in its editor: a step's value typed through its chip, written, read
// and drawn again (goal: input to paint under 50 ms). Peers in the same run: the same keystroke on
// a page of one 100-step function, and the whole page read and written without drawing.
import { act, fireEvent, render } from '@testing-library/react';
import { bench, describe } from 'vitest';
import { MODULE_COMMANDS } from '../../generated/protocol';
import { readPageFile, writePageFile, type PageFile } from '../../formats/steps';
import { Generator } from '../../formats/steps/generate.testdata';
import { MemoryFiles, mockProgram } from '../../test/fixtures';
import { FileEditor } from './FileEditor';
import { folderListing } from './listing.testdata';

function pageText(functions: number, stepsEach: number): string {
  const generator = new Generator(2025);
  const page: PageFile = generator.page('web', 30, 0);
  for (let i = 0; i < functions; i += 1) {
    page.functions.push({ name: `flow${i}`, params: [], steps: generator.steps(stepsEach, 'web') });
  }
  // Each function opens with a step whose value is typed into (before any variable it could offer).
  return writePageFile(page).replace(/^(\^\^flow\d+\(\)\n)/gm, '$1\t--Open URL-- [[http://127.0.0.1:9/]] \n');
}

const BIG = '/bench/page/big.page.zelt';
const SMALL = '/bench/page/small.page.zelt';
const texts = { [BIG]: pageText(20, 100), [SMALL]: pageText(1, 100) };
const files = new MemoryFiles(texts);
mockProgram({ [MODULE_COMMANDS['Fs.readDir']]: folderListing(files) }, files);
const editors = Object.fromEntries(
  Object.entries(texts).map(([path, text]) => [
    path,
    render(<FileEditor projectPath="/bench" path={path} text={text} />),
  ]),
);
let round = 0;

/** Types into a value chip of the page's middle function and keeps it with Enter. */
function typeIntoStep(path: string) {
  round += 1;
  const { container } = editors[path];
  const cards = container.querySelectorAll('.function-card');
  const card = cards[Math.floor(cards.length / 2)];
  const chip = card.querySelector<HTMLElement>('.step [data-chip="value"]');
  if (!chip) throw new Error('No value chip in the function');
  act(() => chip.click());
  const input = container.querySelector<HTMLInputElement>('.step input.chip-input')!;
  act(() => fireEvent.change(input, { target: { value: `typed ${round}` } }));
  act(() => fireEvent.keyDown(input, { key: 'Enter' }));
}

describe('2,000-step page in its editor', () => {
  bench("a function step's value typed, written, read and drawn again", () => typeIntoStep(BIG), {
    iterations: 10,
  });
  bench('peer: the same on a page of one 100-step function', () => typeIntoStep(SMALL), { iterations: 10 });
  bench('peer: the whole 2,000-step page read and written, not drawn', () => {
    writePageFile(readPageFile(texts[BIG], { testCaseType: 'web' }));
  });
});
