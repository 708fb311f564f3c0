// Version gate: dotted versions compared part by part as integers, so 1.10.0 is newer than 1.9.3.

function parts(version: string): number[] {
  return version
    .trim()
    .split('.')
    .map((part) => {
      // A missing or non-numeric part counts as 0 rather than blocking anyone on a typo.
      const value = /^\d+$/.test(part.trim()) ? Number.parseInt(part.trim(), 10) : 0;
      return Number.isFinite(value) ? value : 0;
    });
}

/** Negative when `a` is older than `b`, 0 when equal, positive when newer. */
export function compareVersions(a: string, b: string): number {
  const left = parts(a);
  const right = parts(b);
  const length = Math.max(left.length, right.length);
  for (let index = 0; index < length; index += 1) {
    const difference = (left[index] ?? 0) - (right[index] ?? 0);
    if (difference !== 0) return difference;
  }
  return 0;
}

/** An empty minimum (the service did not say) never blocks. */
export function isVersionSupported(current: string, minimum: string | null | undefined): boolean {
  if (!minimum || minimum.trim() === '') return true;
  return compareVersions(current, minimum) >= 0;
}

export function unsupportedVersionText(current: string): string {
  return `The current version ${current} is no longer supported. Please download the latest version of the Kestrafin IDE.`;
}

/** Asks for the minimum version; a failed question counts as supported. */
export async function checkMinimumVersion(
  current: string,
  askMinimum: () => Promise<string>,
): Promise<{ supported: true } | { supported: false; message: string }> {
  let minimum = '';
  try {
    minimum = await askMinimum();
  } catch {
    minimum = '';
  }
  if (typeof minimum !== 'string' || isVersionSupported(current, minimum)) return { supported: true };
  return { supported: false, message: unsupportedVersionText(current) };
}
