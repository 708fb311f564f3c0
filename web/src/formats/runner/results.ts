// The results of one run, built from the runner's output lines as they arrive: a tree of
// entries (tests, their steps and nested steps) with status and times, the counters and
// the side facts (agent session, breakpoints, self-healing data). Mutable on purpose: a run
// can print thousands of lines a second; a view copies what it shows (see `snapshot`).
import { type BodyPart, type EntryStatus, type RunnerLine, readRunnerLine } from './outputLines';

export interface ResultEntry {
  id: number;
  name: string;
  status: EntryStatus | null;
  /** Milliseconds since 1970 of its "[BEGIN]"/"[START]" and of its last other status. */
  start: number | null;
  end: number | null;
  /** What the runner printed with the last status (a failure's message), or the empty text. */
  detail: string;
  children: ResultEntry[];
}

export interface Counters {
  passed: number;
  failed: number;
  completed: number;
  total: number;
}

const HOOKS = new Set(['BeforeAll', 'AfterAll']);
const OPENING = new Set<EntryStatus>(['[BEGIN]', '[START]']);

/** A stamp the runner printed, as milliseconds; the clock when it cannot be read. */
export function stampTime(stamp: string, now: () => number): number {
  const parsed = Date.parse(stamp.trim());
  return Number.isFinite(parsed) ? parsed : now();
}

/** Milliseconds an entry took, or null while it has not ended. */
export function entryDuration(entry: ResultEntry): number | null {
  return entry.start !== null && entry.end !== null ? Math.max(0, entry.end - entry.start) : null;
}

export class RunResults {
  readonly entries: ResultEntry[] = [];
  readonly counters: Counters = { passed: 0, failed: 0, completed: 0, total: 0 };
  readonly notices: string[] = [];
  readonly autoheal: unknown[] = [];
  readonly substitutes: { source: 'backup' | 'autoheal'; locator: unknown }[] = [];
  agentSessionId: string | null = null;
  agentScore: number | null = null;
  breakpoint: string | null = null;
  /** Bumped on every change, so a view knows when to copy again. */
  revision = 0;

  private current: ResultEntry | null = null;
  /** Top-level entries by name: a long run has thousands, and every line looks one up. */
  private readonly byName = new Map<string, ResultEntry>();
  private nextId = 1;

  constructor(private readonly now: () => number = Date.now) {}

  /** Reads one output line into the results and gives what it meant. */
  add(line: string): RunnerLine {
    const read = readRunnerLine(line);
    this.apply(read);
    return read;
  }

  apply(read: RunnerLine): void {
    switch (read.kind) {
      case 'autoheal':
        this.autoheal.push(read.data);
        break;
      case 'agentSessionId':
        this.agentSessionId = read.id;
        break;
      case 'agentScore':
        this.agentScore = read.score;
        break;
      case 'notice':
        this.notices.push(read.text);
        this.entries.push(this.entry(read.text));
        break;
      case 'totalTests':
        this.counters.total = read.total;
        break;
      case 'breakpoint':
        this.breakpoint = read.path;
        break;
      case 'progress':
        this.progress(read.parts, read.retry, stampTime(read.stamp, this.now));
        break;
      default:
        return;
    }
    this.revision += 1;
  }

  private entry(name: string): ResultEntry {
    return { id: this.nextId++, name, status: null, start: null, end: null, detail: '', children: [] };
  }

  private progress(parts: BodyPart[], retry: boolean, time: number): void {
    let named: ResultEntry | null = null;
    // Hooks run around the tests; their outcome is no test's.
    const counted = !parts.some((part) => part.kind === 'entry' && HOOKS.has(part.name));
    for (const part of parts) {
      if (part.kind === 'substitute') {
        this.substitutes.push({ source: part.source, locator: part.locator });
      } else if (part.kind === 'entry') {
        named = named ? this.child(named, part.name) : this.topLevel(part.name);
        this.current = named;
      } else {
        this.setStatus(part.status, part.detail, time);
        if (!counted) continue;
        if (part.status === '[PASS]') {
          this.counters.passed += 1;
          if (!retry) this.counters.completed += 1;
        } else if (part.status === '[FAIL]') {
          this.counters.failed += 1;
          this.counters.completed += 1;
        }
        if (this.counters.completed > this.counters.total) this.counters.total = this.counters.completed;
      }
    }
  }

  private topLevel(name: string): ResultEntry {
    const found = this.byName.get(name);
    if (found) return found;
    const added = this.entry(name);
    this.entries.push(added);
    this.byName.set(name, added);
    return added;
  }

  /** A child is reused only while it is still running; a finished one gets a new sibling. */
  private child(parent: ResultEntry, name: string): ResultEntry {
    const running = parent.children.find(
      (child) => child.name === name && (child.status === null || OPENING.has(child.status)),
    );
    if (running) return running;
    const added = this.entry(name);
    parent.children.push(added);
    return added;
  }

  private setStatus(status: EntryStatus, detail: string, time: number): void {
    const entry = this.current;
    if (!entry) return;
    entry.status = status;
    entry.detail = detail;
    if (OPENING.has(status)) {
      entry.start = time;
      entry.end = null;
    } else {
      entry.end = time;
    }
  }
}

/** A deep copy of the tree, for a view that must not see later changes. */
export function snapshotEntries(entries: readonly ResultEntry[]): ResultEntry[] {
  return entries.map((entry) => ({ ...entry, children: snapshotEntries(entry.children) }));
}
