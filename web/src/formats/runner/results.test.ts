import { describe, expect, it } from 'vitest';
import { RunResults, entryDuration, type ResultEntry } from './results';

function shape(entries: ResultEntry[]): unknown[] {
  return entries.map((entry) =>
    entry.children.length
      ? { [`${entry.name} ${entry.status}`]: shape(entry.children) }
      : `${entry.name} ${entry.status}`,
  );
}

function run(lines: string[]): RunResults {
  let clock = 1000;
  const results = new RunResults(() => (clock += 10));
  for (const line of lines) results.add(line);
  return results;
}

describe('run results', () => {
  it('builds nested entries, reusing a child only while it is running', () => {
    const results = run([
      '[[t]] [TOTAL-TESTS] 2',
      '[[t]] Login::[START]',
      '[[t]] Login::Open page::[BEGIN]',
      '[[t]] Login::Open page::Click Submit::[START]',
      '[[t]] Login::Open page::Click Submit::[PASS]',
      '[[t]] Login::Open page::[END]',
      '[[t]] Login::Open page::[BEGIN]',
      '[[t]] Login::[PASS]',
      '[[t]] Search::[START]',
      '[[t]] Search::[FAIL]',
      '[SaveAutohealData] saved',
    ]);
    expect(shape(results.entries)).toEqual([
      { 'Login [PASS]': [{ 'Open page [END]': ['Click Submit [PASS]'] }, 'Open page [BEGIN]'] },
      'Search [FAIL]',
      '[SaveAutohealData] saved null',
    ]);
    // Every [PASS] part counts, the steps' too: the total follows the completed count up.
    expect(results.counters).toEqual({ passed: 2, failed: 1, completed: 3, total: 3 });
  });

  it.each([
    [
      'a retried pass is not completed',
      ['[[t]] A::[PASS] [RETRY-1]'],
      { passed: 1, failed: 0, completed: 0, total: 5 },
    ],
    [
      'hooks are not counted',
      ['[[t]] BeforeAll::[PASS]', '[[t]] AfterAll::x::[FAIL]'],
      { passed: 0, failed: 0, completed: 0, total: 5 },
    ],
    [
      'the total is raised to the completed count',
      ['[[t]] [TOTAL-TESTS] 1', '[[t]] A::[PASS]', '[[t]] B::[FAIL]'],
      { passed: 1, failed: 1, completed: 2, total: 2 },
    ],
    [
      'a status alone sets the last entry',
      ['[[t]] A::[START]', '[[t]] [FAIL]'],
      { passed: 0, failed: 1, completed: 1, total: 5 },
    ],
  ])('%s', (_, lines, counters) => {
    const results = run(['[[t]] [TOTAL-TESTS] 5', ...lines]);
    expect(results.counters).toEqual(counters);
  });

  it('times entries from the runner stamps and keeps the side facts', () => {
    const results = run([
      '[[2024-05-01T10:00:00Z]] Login::[START]',
      '[[2024-05-01T10:00:02.500Z]] Login::[PASS]',
      '[agent-session-id] s-1',
      '[agent-score] 9',
      '[AUTOHEAL_DATA] {"page":"p","element":"e"}::',
      '[[t]] Login::[autoheal-locator-used] {"css":"#a"}',
    ]);
    expect(entryDuration(results.entries[0])).toBe(2500);
    expect(results.agentSessionId).toBe('s-1');
    expect(results.agentScore).toBe(9);
    expect(results.autoheal).toEqual([{ page: 'p', element: 'e' }]);
    expect(results.substitutes).toEqual([{ source: 'autoheal', locator: { css: '#a' } }]);
  });
});
