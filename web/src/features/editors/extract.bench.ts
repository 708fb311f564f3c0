// On demand: `npx vitest bench --run src/features/editors/extract.bench.ts` after building
// kestrafin-headless. What the extract dialog waits for on a 40,000-function project (2,000 page
// files of 20 functions): the candidate search through the real back end, then every proposal
// checked against the page files. The peer, in the same run: reading those page files in Node.
// Goal: the dialog's answer well under 1 s.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, bench, describe } from 'vitest';
import { createGraphBackend } from '../../backend/graph';
import {
  buildStep,
  buildSyntaxPatterns,
  defaultCatalog,
  readStepLine,
  writeStepLine,
  type ProjectIndex,
} from '../../formats/steps';
import { HeadlessDriver } from '../../formats/steps/headless.testdata';
import { checkProposal, stepKey } from '../graph/extract/proposals';
import { functionLoader } from './extractSteps';

const FILES = 2000;
const PER_FILE = 20;
const binary =
  process.env.KESTRAFIN_HEADLESS ?? resolve(__dirname, '../../../../build/tools/headless/kestrafin-headless');

// Steps of every web syntax whose parts are all elements: bodies of three to six of them, drawn
// with a fixed seed, so that a run of steps matches a few functions, as in a real project.
const SYNTAXES = defaultCatalog
  .ownList('web')
  .filter((syntax) => syntax.parts.length > 1 && syntax.parts.slice(1).every((part) => part.type === 'element'));
const lineOf = (key: string, element: number) =>
  writeStepLine(
    buildStep(
      key,
      SYNTAXES.find((s) => s.key === key)!
        .parts.slice(1)
        .map(() => `e${element % 50}`),
    ),
  );

function body(n: number): string[] {
  let seed = n * 2654435761;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) >>> 0;
  return Array.from({ length: 3 + (n % 4) }, () => lineOf(SYNTAXES[next() % SYNTAXES.length].key, next()));
}

function makeProject(): string {
  const folder = mkdtempSync(join(tmpdir(), 'kestrafin-extract-bench-'));
  const elements = Array.from({ length: 50 }, (_, e) => `==e${e};CSS;#e${e};;[];[];[];;==`).join('\n');
  for (let f = 0; f < FILES; f++) {
    const dir = join(folder, 'page', `area${f % 40}`);
    mkdirSync(dir, { recursive: true });
    let text = `>>summary: Page ${f}\n\n${elements}\n\n`;
    for (let fn = 0; fn < PER_FILE; fn++) {
      const n = f * PER_FILE + fn;
      text += `\n^^fn${fn}()\n${body(n)
        .map((line) => `\t${line}`)
        .join('\n')}\n^^\n`;
    }
    writeFileSync(join(dir, `p${f}.page.zelt`), text);
  }
  return folder;
}

describe.skipIf(!existsSync(binary))(`the extract dialog on ${FILES * PER_FILE} functions`, () => {
  const project = makeProject();
  const driver = new HeadlessDriver(binary);
  const backend = createGraphBackend((cmd, args) => driver.invoke(cmd, args));
  // The selection: the body of one function with the page's element names made whole.
  // The body of fn5 on page p6 (in area6), as a test case writes it.
  const selection = body(6 * PER_FILE + 5).map((line) =>
    readStepLine(line.replace(/\{\{(e\d+)\}\}/g, '{{area6 > p6 > $1}}'), { testCaseType: 'web' }),
  );
  const index = {
    findFunction: () => undefined,
    hasElement: () => true,
    hasApi: () => true,
  } as unknown as ProjectIndex;
  const nodeFiles = { read: async (path: string) => readFileSync(path, 'utf8'), write: async () => undefined };
  afterAll(async () => {
    await driver.close();
    rmSync(project, { recursive: true, force: true });
  });

  bench(
    'get_candidate_fns, then every proposal checked',
    async () => {
      const proposals = await backend.candidateFunctions(project, {
        testSteps: selection.map(stepKey),
        syntaxPatterns: buildSyntaxPatterns('web', defaultCatalog),
        testCaseType: 'web',
      });
      if (!proposals.some((p) => p.funcName === 'area6 > p6 > fn5')) throw new Error('the run was not proposed');
      const load = functionLoader(project, index, 'web', nodeFiles);
      for (const proposal of proposals) await checkProposal(proposal, selection, load);
    },
    { iterations: 5 },
  );

  bench(
    'peer: reading every page file in Node',
    () => {
      for (const area of readdirSync(join(project, 'page')))
        for (const file of readdirSync(join(project, 'page', area))) readFileSync(join(project, 'page', area, file));
    },
    { iterations: 5 },
  );
});
