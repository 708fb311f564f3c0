// The name a user types for a new file, checked so the file can be shared through git with
// every system a team uses (Windows refuses some characters and device names), and given
// its type's suffix once.

export type FileNameCheck = { ok: true; fileName: string } | { ok: false; message: string };

const MAX_NAME_BYTES = 255;
const WINDOWS_FORBIDDEN = /[?<>|*:"]/;
// Control characters are not allowed in Windows names either.
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/;
const DEVICE_NAMES = /^(con|prn|aux|nul|com[0-9¹²³]|lpt[0-9¹²³])$/i;

const refuse = (message: string): FileNameCheck => ({ ok: false, message });

/** The file name for `typed` with `suffix` (".web.tc.zelt"), or why it cannot be used. */
export function checkNewFileName(typed: string, suffix: string): FileNameCheck {
  let base = typed.trim();
  // A typed suffix of the chosen type is taken as meant once, not doubled.
  if (suffix && base.toLowerCase().endsWith(suffix.toLowerCase())) base = base.slice(0, -suffix.length);
  if (!base) return refuse('Enter a name for the file.');
  if (/[\\/]/.test(base)) return refuse('A name cannot hold folders: leave out / and \\.');
  if (WINDOWS_FORBIDDEN.test(base)) return refuse('A name cannot hold ? < > | * : or " (Windows does not allow them).');
  if (CONTROL.test(base)) return refuse('A name cannot hold control characters.');
  if (base.startsWith('.')) return refuse('A name cannot start with a dot.');
  if (/[. ]$/.test(base)) return refuse('A name cannot end with a dot or a space.');
  const stem = base.split('.')[0].trimEnd();
  if (DEVICE_NAMES.test(stem)) return refuse(`“${stem}” is a device name on Windows; choose another name.`);
  const fileName = `${base}${suffix}`;
  const bytes = new TextEncoder().encode(fileName).length;
  if (bytes > MAX_NAME_BYTES) {
    return refuse(`The name is too long: ${bytes - MAX_NAME_BYTES} characters too many for a file name.`);
  }
  return { ok: true, fileName };
}
