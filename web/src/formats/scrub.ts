// Secrets out of texts that leave the machine (debug logs, crash breadcrumbs): the same rules
// as the back end's crash reports.
const NAMED_VALUE =
  /((?:access[_-]?token|refresh[_-]?token|token|password|passwd|secret|api[_-]?key|private[_-]?key|key|authorization)["']?\s*[:=]\s*)(?:"[^"]*"|'[^']*'|(?:(?:bearer|basic)\s+)?[^\s"'&,;]+)/gi;
const SCHEME_CREDENTIALS = /(\b(?:bearer|basic)\s+)[A-Za-z0-9._~+/=-]{8,}/gi;
const USER_INFO = /:\/\/[^/\s@]+@/g;

export const REDACTED = '[redacted]';

export function scrubSecrets(text: string): string {
  return text
    .replace(USER_INFO, `://${REDACTED}@`)
    .replace(NAMED_VALUE, `$1${REDACTED}`)
    .replace(SCHEME_CREDENTIALS, `$1${REDACTED}`);
}

/** Also hides the given values wherever they appear (secret cells the user typed). */
export function scrubKnown(text: string, secrets: readonly string[]): string {
  let out = scrubSecrets(text);
  for (const secret of secrets) if (secret.length >= 4) out = out.split(secret).join(REDACTED);
  return out;
}
