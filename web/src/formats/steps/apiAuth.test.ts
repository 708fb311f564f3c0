import { describe, expect, it } from 'vitest';
import {
  emptyApiAuth,
  isApiAuthPath,
  readApiAuth,
  sealAuthSecrets,
  unsealedAuthFields,
  withAuthType,
  writeApiAuth,
  type ApiAuth,
} from '.';
import { DataFileError } from '../data';

// A value as encrypt_secret gives it: base64 of 12 nonce bytes, the ciphertext and 16 tag bytes.
const sealed = (plain: string) => Buffer.from(`${'n'.repeat(12)}${plain}${'t'.repeat(16)}`).toString('base64');
const SEALED = sealed('hunter2');

// Each file exactly as the writer writes it: reading and writing again gives the same text.
const canonical: [string, string][] = [
  ['no authorization', '{\n  "type": "none"\n}\n'],
  [
    'basic',
    `{\n  "type": "basic",\n  "summary": "The shop's admin",\n  "username": "admin",\n  "password": "${SEALED}"\n}\n`,
  ],
  ['bearer with a reference', '{\n  "type": "bearer",\n  "prefix": "Bearer",\n  "token": "${accessToken}"\n}\n'],
  [
    'API key in the query',
    `{\n  "type": "apiKey",\n  "key": "api_key",\n  "value": "${SEALED}",\n  "in": "query"\n}\n`,
  ],
  [
    'OAuth client with a key of its own',
    '{\n  "type": "oauth2",\n  "grantType": "client_credentials",\n  "tokenUrl": "http://127.0.0.1:9/token",\n' +
      `  "clientId": "shop",\n  "clientSecret": "${SEALED}",\n  "scope": "read write",\n` +
      '  "audience": {\n    "name": "shop-api",\n    "ids": [1, 2]\n  }\n}\n',
  ],
];

describe('API authorization files', () => {
  it.each(canonical)('%s: reads and writes back the same text', (_, text) => {
    expect(writeApiAuth(readApiAuth(text))).toBe(text);
  });

  it('reads what it writes', () => {
    const auth: ApiAuth = {
      type: 'apiKey',
      summary: 'Partner key',
      fields: { key: 'X-Key', value: '', in: 'header' },
      other: { note: 'kept' },
    };
    expect(readApiAuth(writeApiAuth(auth))).toEqual(auth);
  });

  it('reads an empty file as a new authorization, and fills what a type leaves out', () => {
    expect(readApiAuth('  \n')).toEqual(emptyApiAuth());
    expect(readApiAuth('{"type": "bearer"}')).toEqual({
      type: 'bearer',
      summary: '',
      fields: { prefix: 'Bearer', token: '' },
      other: {},
    });
  });

  it.each([
    ['not JSON', '{"type": "basic",', /The authorization file is not valid JSON/],
    ['not an object', '["basic"]', /The authorization file must hold a JSON object/],
    [
      'an unknown type',
      '{"type": "digest"}',
      /unknown type "digest"; it must be one of none, basic, bearer, apiKey, oauth2/,
    ],
    ['a field that is not text', '{"type": "basic", "username": {"first": "ann"}}', /"username" must be text/],
    [
      'a value a field does not take',
      '{"type": "apiKey", "in": "cookie"}',
      /"in" must be one of header, query, not "cookie"/,
    ],
  ])('refuses %s with the reason', (_, text, reason) => {
    expect(() => readApiAuth(text)).toThrow(DataFileError);
    expect(() => readApiAuth(text)).toThrow(reason);
  });

  it.each([
    ['basic', 'password', 'The password is not sealed; it is never written in the clear'],
    ['bearer', 'token', 'The token is not sealed; it is never written in the clear'],
    ['apiKey', 'value', 'The key value is not sealed; it is never written in the clear'],
    ['oauth2', 'clientSecret', 'The client secret is not sealed; it is never written in the clear'],
  ] as const)('never writes a %s %s in the clear', (type, key, reason) => {
    const auth = emptyApiAuth(type);
    auth.fields[key] = 'hunter2';
    expect(unsealedAuthFields(auth)).toEqual([key]);
    expect(() => writeApiAuth(auth)).toThrow(reason);
    // Only a whole reference is one: text around it would be a secret in the clear.
    auth.fields[key] = 'x${token}';
    expect(() => writeApiAuth(auth)).toThrow(reason);
  });

  it('seals the secrets a hand edit left in the clear, and only those', async () => {
    const auth = readApiAuth('{"type": "basic", "username": "admin", "password": "hunter2"}');
    const sealedAuth = await sealAuthSecrets(auth, async (plain) => sealed(plain));
    expect(sealedAuth.fields).toEqual({ username: 'admin', password: SEALED });
    expect(unsealedAuthFields(sealedAuth)).toEqual([]);
    const untouched = await sealAuthSecrets(sealedAuth, () => Promise.reject(new Error('sealed again')));
    expect(untouched).toEqual(sealedAuth);
  });

  it('keeps the fields two types share when the type changes', () => {
    const oauth = readApiAuth(`{"type": "oauth2", "clientId": "shop", "clientSecret": "${SEALED}", "x": 1}`);
    const basic = withAuthType({ ...oauth, fields: { ...oauth.fields } }, 'basic');
    expect(basic).toEqual({ type: 'basic', summary: '', fields: { username: '', password: '' }, other: { x: 1 } });
    expect(withAuthType(readApiAuth(`{"type": "basic", "password": "${SEALED}"}`), 'basic').fields.password).toBe(
      SEALED,
    );
  });

  it.each([
    ['api-auth/admin.auth.zelt', true],
    ['api-auth/Admin.AUTH.ZELT', true],
    ['api/users.api.zelt', false],
    ['api-auth/notes.txt', false],
  ])('%s is an authorization file: %s', (path, expected) => {
    expect(isApiAuthPath(path)).toBe(expected);
  });
});
