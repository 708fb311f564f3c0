// One browser launch at a time per test and port: a second start while the first is still
// opening its browser would fight over the same debugging port.
export class LaunchGuard {
  private readonly starting = new Set<string>();

  /** Marks a launch as starting; the refusal text when one for the same test and port already is. */
  begin(testId: string, port: number | null): string | null {
    const key = `${testId}\u0000${port ?? ''}`;
    if (this.starting.has(key)) return `Browser launch already in progress for test ${testId}`;
    this.starting.add(key);
    return null;
  }

  /** The browser opened, or the launch failed. */
  end(testId: string, port: number | null): void {
    this.starting.delete(`${testId}\u0000${port ?? ''}`);
  }
}

/** The program's one guard: the recorder and the agent sessions share it. */
export const browserLaunches = new LaunchGuard();
