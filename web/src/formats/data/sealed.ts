// Values that are stored sealed (secrets, device-cloud credentials, database passwords): the
// back end's encrypt_secret turns a secret into the base64 text of a nonce, the ciphertext and
// a tag. Files keep only such texts; the writers refuse anything else, so a secret typed into
// a table can never reach the disk in the clear.

const NONCE_AND_TAG_BYTES = 12 + 16;
const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

/** Whether a stored text has the form of a sealed value (an empty text stands for "no value"). */
export function isSealed(value: string): boolean {
  if (value === '') return true;
  if (!BASE64.test(value)) return false;
  const padding = value.endsWith('==') ? 2 : value.endsWith('=') ? 1 : 0;
  return (value.length / 4) * 3 - padding >= NONCE_AND_TAG_BYTES;
}

export class UnsealedValueError extends Error {
  constructor(readonly field: string) {
    super(`${field} is not sealed; it is never written in the clear`);
    this.name = 'UnsealedValueError';
  }
}

/** Throws when `value` would put a secret on disk in the clear. */
export function requireSealed(value: string, field: string): string {
  if (!isSealed(value)) throw new UnsealedValueError(field);
  return value;
}
