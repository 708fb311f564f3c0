// The architecture check the interface runs on macOS: the back end answers
// "Build Architecture: {}, Runtime Architecture: {}", a fixed form read as two values.

export interface ArchitectureCheck {
  build: string;
  runtime: string;
  differ: boolean;
}

/** The two values of the reply; null when the reply is not of that form. */
export function readArchitectures(reply: unknown): ArchitectureCheck | null {
  if (typeof reply !== 'string') return null;
  const halves = reply.split(', ');
  if (halves.length !== 2) return null;
  const [build, runtime] = halves.map((half) => {
    const at = half.indexOf(': ');
    return at < 0 ? null : half.slice(at + 2);
  });
  if (build === null || runtime === null) return null;
  return { build, runtime, differ: build !== runtime };
}

export function architectureWarning(check: ArchitectureCheck): string {
  return (
    `This Kestrafin is built for ${check.build}, but this Mac runs ${check.runtime}. ` +
    'It may run slowly or fail to start helper programs: download the version made for this Mac.'
  );
}
