// On demand (npm run bench): a 5,000-step test case read and written (target under 50 ms each),
// and a 2,000-page project indexed (target under 2 s). Peers measured in the same run: splitting
// the test case into trimmed lines, and reading the project's files without understanding them.

import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bench, describe } from 'vitest';
import { Generator } from './generate.testdata';
import { nodeFileSystem } from './nodeFileSystem';
import { writePageFile } from './page';
import { ProjectIndex, projectFilesOn } from './projectIndex';
import { readTestCase, writeTestCase } from './testCase';

const generator = new Generator(2024);
const model = generator.testCase(5000);
const text = writeTestCase(model);
const parsed = readTestCase(text, { testCaseType: 'web' });

describe('5,000-step test case', () => {
  bench('read', () => {
    readTestCase(text, { testCaseType: 'web' });
  });
  bench('write', () => {
    writeTestCase(parsed);
  });
  bench('peer: split into trimmed lines', () => {
    text.split('\n').map((line) => line.trim());
  });
});

const project = mkdtempSync(join(tmpdir(), 'steps-bench-'));
const pageFiles: string[] = [];
for (let i = 0; i < 2000; i += 1) {
  const folder = join(project, 'page', `area${i % 40}`);
  mkdirSync(folder, { recursive: true });
  const file = join(folder, `Page${i}.page.zelt`);
  writeFileSync(file, writePageFile(generator.page('web', 8, 4)));
  pageFiles.push(file);
}

describe('2,000-page project', () => {
  bench('index', async () => {
    await ProjectIndex.build(projectFilesOn(project, nodeFileSystem));
  });
  bench('peer: read every page file', async () => {
    await Promise.all(pageFiles.map((file) => readFile(file, 'utf8')));
  });
});
