// On demand (npm run bench): one second of a busy run, 10,000 runner lines, read into the
// results (tree, counters, raw log) the way a run reads them, with the view's copy taken
// every 50 ms as the store does. Keeping up means the whole second's work takes well under a
// second. Peer measured in the same run: only splitting each line at "::".
import { bench, describe } from 'vitest';
import { RunResults, snapshotEntries } from '../../formats/runner';

const LINES_PER_SECOND = 10_000;
const lines: string[] = [];
for (let test = 0; lines.length < LINES_PER_SECOND; test += 1) {
  lines.push(`[[2024-05-01T10:00:00Z]] test ${test}::[START]`);
  for (let step = 0; step < 8; step += 1) {
    lines.push(`[[2024-05-01T10:00:00Z]] test ${test}::step ${step} click "Submit"::[START]`);
    lines.push(`[[2024-05-01T10:00:01Z]] test ${test}::step ${step} click "Submit"::[PASS]`);
  }
  lines.push(`[[2024-05-01T10:00:02Z]] test ${test}::${test % 7 === 0 ? '[FAIL] expected "Paid"' : '[PASS]'}`);
  lines.push('plain output of the browser that is only logged');
}

describe('one second of runner output (10,000 lines)', () => {
  bench('read into results, log and 20 view copies', () => {
    const results = new RunResults(() => 0);
    const log: string[] = [];
    const copyEvery = LINES_PER_SECOND / 20;
    lines.forEach((line, index) => {
      log.push(line);
      results.add(line);
      if (index % copyEvery === 0) snapshotEntries(results.entries);
    });
  });
  bench('peer: split each line at "::"', () => {
    for (const line of lines) line.split('::');
  });
});
