// Authorizations of API files: "api-auth/<name>.auth.zelt", one a file, named by the file. JSON
// as the project's data files write it (two-space indentation, keys this program does not
// know kept), its known keys in a fixed order:
//
//   {"type": "none" | "basic" | "bearer" | "apiKey" | "oauth2", "summary": text, ...the type's fields}
//   basic   "username", "password"
//   bearer  "prefix" ("Bearer" unless another scheme is named), "token"
//   apiKey  "key" (the header or query name), "value", "in": "header" | "query"
//   oauth2  "grantType": "client_credentials", "tokenUrl", "clientId", "clientSecret", "scope"
//
// Secret fields (password, token, value, clientSecret) hold either a value sealed by the back
// end's encrypt_secret or a whole `${name}` reference to a variable the run provides (a token a
// sign-in API returned, a project secret); the writer refuses anything else, so a credential is
// never written in the clear. A file that cannot be read says why and is never rewritten.

import { isSealed, UnsealedValueError } from '../data/sealed';
import { DataFileError, readObject, writeObject, type JsonObject } from '../data/json';

export const API_AUTH_FOLDER = 'api-auth';
export const API_AUTH_SUFFIX = '.auth.zelt';

export interface AuthField {
  key: string;
  label: string;
  /** Stored sealed or as a `${name}` reference. */
  secret?: boolean;
  /** The value a new authorization of the type starts with. */
  initial?: string;
  /** The only values the field takes. */
  choices?: string[];
  placeholder?: string;
}

export const AUTH_TYPES = [
  { id: 'none', label: 'No authorization', fields: [] },
  {
    id: 'basic',
    label: 'Basic',
    fields: [
      { key: 'username', label: 'User name' },
      { key: 'password', label: 'Password', secret: true },
    ],
  },
  {
    id: 'bearer',
    label: 'Bearer token',
    fields: [
      { key: 'prefix', label: 'Prefix', initial: 'Bearer', placeholder: 'Bearer' },
      { key: 'token', label: 'Token', secret: true },
    ],
  },
  {
    id: 'apiKey',
    label: 'API key',
    fields: [
      { key: 'key', label: 'Key name', placeholder: 'X-API-Key' },
      { key: 'value', label: 'Key value', secret: true },
      { key: 'in', label: 'Sent in', initial: 'header', choices: ['header', 'query'] },
    ],
  },
  {
    id: 'oauth2',
    label: 'OAuth 2.0 client',
    fields: [
      { key: 'grantType', label: 'Grant type', initial: 'client_credentials', choices: ['client_credentials'] },
      { key: 'tokenUrl', label: 'Token address', placeholder: 'https://…/oauth/token' },
      { key: 'clientId', label: 'Client ID' },
      { key: 'clientSecret', label: 'Client secret', secret: true },
      { key: 'scope', label: 'Scope' },
    ],
  },
] as const satisfies readonly { id: string; label: string; fields: readonly AuthField[] }[];

export type AuthType = (typeof AUTH_TYPES)[number]['id'];

export interface ApiAuth {
  type: AuthType;
  summary: string;
  /** The type's fields by key, each a text ('' when not set). */
  fields: Record<string, string>;
  /** Keys of the file this program does not know, kept as they were. */
  other: JsonObject;
}

const WHAT = 'The authorization file';
const KNOWN_KEYS = new Set<string>(['type', 'summary', ...AUTH_TYPES.flatMap((t) => t.fields.map((f) => f.key))]);
const REFERENCE = /^\$\{[A-Za-z_][A-Za-z0-9_.-]*\}$/;

export function isApiAuthPath(path: string): boolean {
  return path.toLowerCase().endsWith(API_AUTH_SUFFIX);
}

export function authTypeOf(id: AuthType): (typeof AUTH_TYPES)[number] {
  return AUTH_TYPES.find((type) => type.id === id) ?? AUTH_TYPES[0];
}

export function authFieldsOf(id: AuthType): readonly AuthField[] {
  return authTypeOf(id).fields;
}

/** A new authorization of `type`, its fields at their initial values. */
export function emptyApiAuth(type: AuthType = 'none', summary = ''): ApiAuth {
  return {
    type,
    summary,
    fields: Object.fromEntries(authFieldsOf(type).map((field) => [field.key, field.initial ?? ''])),
    other: {},
  };
}

/** Another type for the same authorization: fields the two share keep their values. */
export function withAuthType(auth: ApiAuth, type: AuthType): ApiAuth {
  const next = emptyApiAuth(type, auth.summary);
  for (const key of Object.keys(next.fields)) {
    if (auth.fields[key]) next.fields[key] = auth.fields[key];
  }
  return { ...next, other: auth.other };
}

/** Whether a secret field's stored text may go to disk: sealed, empty, or a `${name}` reference. */
export function isStorableSecret(value: string): boolean {
  return REFERENCE.test(value) || isSealed(value);
}

/** The secret fields whose text is in the clear (a hand edit), by key. */
export function unsealedAuthFields(auth: ApiAuth): string[] {
  return authFieldsOf(auth.type)
    .filter((field) => field.secret && !isStorableSecret(auth.fields[field.key] ?? ''))
    .map((field) => field.key);
}

/** The same authorization with every secret in the clear sealed by `seal`. */
export async function sealAuthSecrets(auth: ApiAuth, seal: (plain: string) => Promise<string>): Promise<ApiAuth> {
  const fields = { ...auth.fields };
  for (const key of unsealedAuthFields(auth)) fields[key] = await seal(fields[key]);
  return { ...auth, fields };
}

function textField(file: JsonObject, key: string, fallback = ''): string {
  const value = file[key];
  if (value === undefined || value === null) return fallback;
  if (typeof value !== 'string') throw new DataFileError(`${WHAT}: "${key}" must be text`);
  return value;
}

function checkChoice(field: AuthField, value: string) {
  if (field.choices && !field.choices.includes(value)) {
    throw new DataFileError(`${WHAT}: "${field.key}" must be one of ${field.choices.join(', ')}, not "${value}"`);
  }
}

/** Reads an authorization; an empty file is a new one without authorization. */
export function readApiAuth(text: string): ApiAuth {
  const file = readObject(text, WHAT);
  const typeName = textField(file, 'type', 'none');
  const type = AUTH_TYPES.find((entry) => entry.id === typeName);
  if (!type) {
    throw new DataFileError(
      `${WHAT}: unknown type "${typeName}"; it must be one of ${AUTH_TYPES.map((t) => t.id).join(', ')}`,
    );
  }
  const fields: Record<string, string> = {};
  for (const field of type.fields) {
    fields[field.key] = textField(file, field.key, (field as AuthField).initial ?? '');
    checkChoice(field, fields[field.key]);
  }
  const other = Object.fromEntries(Object.entries(file).filter(([key]) => !KNOWN_KEYS.has(key)));
  return { type: type.id, summary: textField(file, 'summary'), fields, other };
}

/** The file's text; refuses a secret in the clear and values a field does not take. */
export function writeApiAuth(auth: ApiAuth): string {
  const type = AUTH_TYPES.find((entry) => entry.id === auth.type);
  if (!type) throw new DataFileError(`${WHAT}: unknown type "${String(auth.type)}"`);
  const out: JsonObject = { type: type.id };
  if (auth.summary !== '') out.summary = auth.summary;
  for (const field of type.fields as readonly AuthField[]) {
    const value = auth.fields[field.key] ?? '';
    checkChoice(field, value);
    if (field.secret && !isStorableSecret(value)) throw new UnsealedValueError(`The ${field.label.toLowerCase()}`);
    out[field.key] = value;
  }
  for (const [key, value] of Object.entries(auth.other)) if (!KNOWN_KEYS.has(key)) out[key] = value;
  return writeObject(out);
}
