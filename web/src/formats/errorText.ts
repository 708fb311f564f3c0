// What a user reads of a failure: one plain sentence, never the program's internals. Back-end
// and shell failures arrive as texts that may carry an operation's internal name, a stack, a
// system error number or a service's raw JSON answer.

const LONGEST = 300;
const UNREADABLE = 'The program got an answer it could not read.';
const UNEXPLAINED = 'The service reported an error without saying why.';

/** A stack line of a script or native trace. */
function isStackLine(line: string): boolean {
  return /^\s*at\s/.test(line) || /@(kestrafin|https?|file):\/\//.test(line) || /^\s*#\d+\s/.test(line);
}

/** The message a JSON answer carries, if it is one. */
function messageOfJson(text: string): string | null {
  const trimmed = text.trim();
  if (!/^[[{]/.test(trimmed)) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(trimmed);
  } catch {
    return null;
  }
  const record = (Array.isArray(parsed) ? parsed[0] : parsed) as Record<string, unknown> | null;
  for (const key of ['message', 'error_description', 'error', 'detail', 'msg']) {
    const value = record?.[key];
    if (typeof value === 'string' && value.trim()) return value;
    if (value && typeof value === 'object' && typeof (value as { message?: unknown }).message === 'string') {
      return (value as { message: string }).message;
    }
  }
  return UNEXPLAINED;
}

/** The plain text of a failure's raw text. */
export function plainErrorText(raw: string): string {
  const lines = raw.split('\n').filter((line) => line.trim() !== '' && !isStackLine(line));
  let text = (lines.length > 0 ? lines.join(' ') : raw).trim();
  if (/^unreadable reply:/.test(text)) return UNREADABLE;
  // "Fs.readTextFile failed: ..." names the shell's operation; the reason is what matters.
  text = text.replace(/^([A-Z][A-Za-z]*\.[a-zA-Z]+|[a-z_]+) failed: /, '');
  text = text.replace(/^(Error|TypeError|BackendError): /, '');
  const fromJson = messageOfJson(text);
  if (fromJson !== null) text = fromJson === UNEXPLAINED ? UNEXPLAINED : plainErrorText(fromJson);
  text = text.replace(/\s*\(os error \d+\)/g, '');
  if (text === '') return 'Something went wrong.';
  return text.length > LONGEST ? `${text.slice(0, LONGEST - 1).trimEnd()}…` : text;
}
