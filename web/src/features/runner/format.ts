// Small display texts of the results view.

/** "850 ms", "12.3 s", "2 m 05 s". */
export function durationText(ms: number | null): string {
  if (ms === null) return '';
  if (ms < 1000) return `${Math.round(ms)} ms`;
  if (ms < 60_000) return `${(ms / 1000).toFixed(1)} s`;
  const minutes = Math.floor(ms / 60_000);
  const seconds = Math.floor((ms % 60_000) / 1000);
  return `${minutes} m ${String(seconds).padStart(2, '0')} s`;
}

/** The status word shown for a runner status marker. */
export function statusWord(status: string | null): string {
  return status ? status.replace(/^\[|\]$/g, '').toLowerCase() : 'waiting';
}
