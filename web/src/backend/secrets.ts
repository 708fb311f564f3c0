// Sealing and opening secrets: the back end holds the key, so a secret typed into the
// interface is sealed there before any file sees it, and opened only when the user asks.
import { request } from './request';

/** The sealed text (base64) of a secret. */
export function sealSecret(secret: string): Promise<string> {
  return request('encrypt_secret', { secret });
}

/** The secret in a sealed text; a text that does not open gives ''. */
export function openSecret(sealed: string): Promise<string> {
  return request('decrypt_secret', { secret: sealed });
}
