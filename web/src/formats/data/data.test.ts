import { describe, expect, it } from 'vitest';
import {
  DATA_FORMATS,
  DataFileError,
  UnsealedValueError,
  deviceCloudConfig,
  isSealed,
  readCsv,
  readDeviceCloud,
  readSecrets,
  readWhiteboard,
  unsealedCells,
  writeCsv,
  writeSecrets,
  type DataFileType,
} from '.';
import { readWorkbook, writeWorkbook } from './excel';

// A value as encrypt_secret gives it: base64 of 12 nonce bytes, the ciphertext and 16 tag bytes.
const sealed = (plain: string) => Buffer.from(`${'n'.repeat(12)}${plain}${'t'.repeat(16)}`).toString('base64');
const SEALED_A = sealed('hunter2');
const SEALED_B = sealed('other');

// Each file exactly as the writer writes it: reading and writing again gives the same text.
const canonical: [DataFileType, string][] = [
  [
    'ENVIRONMENT',
    '{\n  "environments": [\n    {\n      "name": "staging",\n      "baseUrl": "https://staging.shop.test",\n' +
      '      "variables": [\n        {\n          "name": "user",\n          "value": "ann"\n        }\n      ]\n    }\n  ]\n}\n',
  ],
  [
    'URL_CONSTANTS',
    '{\n  "constants": [\n    {\n      "name": "home",\n      "value": "/",\n      "values": {\n        "staging": "/beta"\n      }\n    }\n  ]\n}\n',
  ],
  [
    'SECRETS',
    `{\n  "secrets": [\n    {\n      "name": "password",\n      "value": "${SEALED_A}",\n      "values": {\n        "staging": "${SEALED_B}"\n      }\n    }\n  ]\n}\n`,
  ],
  [
    'MOBILE_APPS',
    '{\n  "apps": [\n    {\n      "name": "Shop",\n      "os": "android",\n      "appId": "com.shop",\n      "activity": ".Main"\n    }\n  ]\n}\n',
  ],
  [
    'DEVICE_CLOUD',
    `{\n  "provider": "PCloudy",\n  "userName": "${SEALED_A}",\n  "accessKey": "${SEALED_B}",\n  "dataCenter": "USA",\n  "privateUrl": "",\n  "authToken": ""\n}\n`,
  ],
  [
    'TEST_DATA',
    '{\n  "columns": ["user", "password"],\n  "rows": [\n    ["ann", "a, \\"b\\""],\n    ["bob", ""]\n  ]\n}\n',
  ],
  [
    'TEST_DATA_GROUP',
    '{\n  "tables": [\n    {\n      "name": "admins",\n      "columns": ["user"],\n      "rows": [\n        ["root"]\n      ]\n    }\n  ]\n}\n',
  ],
  ['CSV_DATA', 'user,note\nann,"a, b"\nbob,"say ""hi""\nthen leave"\n'],
  [
    'EXCEL_DATA',
    '{\n  "sheets": [\n    {\n      "name": "Users",\n      "columns": ["id"],\n      "rows": [\n        ["1"]\n      ]\n    }\n  ]\n}\n',
  ],
  [
    'DATABASE',
    `{\n  "connectionType": "oracle",\n  "host": "127.0.0.1",\n  "port": "1521",\n  "username": "app",\n  "password": "${SEALED_A}",\n  "database": "shop",\n  "serviceName": "XE"\n}\n`,
  ],
  [
    'DATABASE_QUERY',
    '{\n  "connection": "db-config/main.db.zelt",\n  "query": ["select *", "from users where id = @id"],\n  "parameters": [\n    {\n      "name": "id",\n      "value": "7"\n    }\n  ]\n}\n',
  ],
  [
    'FEATURE',
    '{\n  "name": "Checkout",\n  "description": "Paying for a basket",\n  "criteria": ["A card is charged once"]\n}\n',
  ],
  [
    'WHITE_BOARD',
    '{\n  "notes": [\n    {\n      "id": "a",\n      "text": "Login",\n      "x": 10,\n      "y": 20,\n      "color": "yellow"\n    },\n' +
      '    {\n      "id": "b",\n      "text": "Pay",\n      "x": 200,\n      "y": 20,\n      "color": "blue"\n    }\n  ],\n' +
      '  "links": [\n    {\n      "from": "a",\n      "to": "b"\n    }\n  ]\n}\n',
  ],
  [
    'PREFERENCE',
    '{\n  "browser": "firefox",\n  "pageLoadTimeout": 45000,\n  "locatorPreference": ["CSS", "ID"],\n  "webAppPreference": "",\n  "headless": true\n}\n',
  ],
];

describe('data file formats', () => {
  it.each(canonical)('%s reads and writes back the same text', (type, text) => {
    const format = DATA_FORMATS[type] as { read(text: string): unknown; write(model: unknown): string };
    const model = format.read(text);
    expect(format.write(model)).toBe(text);
    expect(format.read(format.write(model))).toEqual(model);
  });

  it.each(Object.keys(DATA_FORMATS) as DataFileType[])('%s reads an empty file as an empty document', (type) => {
    const format = DATA_FORMATS[type] as { read(text: string): unknown; write(model: unknown): string };
    const model = format.read('');
    // An empty document can be read again from what it writes (a named document may refuse: a feature needs a name).
    try {
      expect(format.read(format.write(model))).toEqual(model);
    } catch (error) {
      expect(error).toBeInstanceOf(DataFileError);
    }
  });

  it('keeps keys it does not know', () => {
    const text = '{\n  "environments": [],\n  "owner": "qa"\n}\n';
    expect(DATA_FORMATS.ENVIRONMENT.write(DATA_FORMATS.ENVIRONMENT.read(text))).toBe(text);
  });

  it.each([
    ['ENVIRONMENT', 'not json', /not valid JSON/],
    ['TEST_DATA', '[1, 2]', /must hold a JSON object/],
    ['CSV_DATA', 'a,b\n"open,1\n', /CSV data cannot be read/],
  ] as [DataFileType, string, RegExp][])('%s refuses %j with a clear error', (type, text, message) => {
    expect(() => DATA_FORMATS[type].read(text)).toThrow(message);
  });

  it.each([
    [
      'two environments of one name',
      () => DATA_FORMATS.ENVIRONMENT.write({ environments: [env('qa'), env('qa')] }),
      /Two environments/,
    ],
    [
      'a column without a name',
      () => DATA_FORMATS.TEST_DATA.write({ columns: ['a', ' '], rows: [] }),
      /column needs a name/,
    ],
    [
      'a row longer than the columns',
      () => DATA_FORMATS.TEST_DATA.write({ columns: ['a'], rows: [['1', '2']] }),
      /row 1/,
    ],
    [
      'a constant without a name',
      () => DATA_FORMATS.CONSTANTS.write({ constants: [{ name: '', value: 'x', values: {} }] }),
      /needs a name/,
    ],
    [
      'a time-out of 0',
      () => DATA_FORMATS.PREFERENCE.write({ ...DATA_FORMATS.PREFERENCE.read(''), pageLoadTimeout: 0 }),
      /time-out/,
    ],
  ])('refuses to write %s', (_case, write, message) => {
    expect(write).toThrow(message);
  });

  it('pads short rows to the columns', () => {
    expect(DATA_FORMATS.TEST_DATA.read('{"columns": ["a", "b"], "rows": [["1"], [2, true]]}').rows).toEqual([
      ['1', ''],
      ['2', 'true'],
    ]);
    expect(readCsv('a,b\n1\n').rows).toEqual([['1', '']]);
    expect(writeCsv({ columns: [], rows: [] })).toBe('');
  });

  it('drops whiteboard arrows whose notes are gone', () => {
    const board = readWhiteboard('{"notes": [{"id": "a"}], "links": [{"from": "a", "to": "gone"}]}');
    expect(board.links).toEqual([]);
  });
});

function env(name: string) {
  return { name, baseUrl: '', variables: [] };
}

describe('secrets never reach the disk unsealed', () => {
  it.each([
    ['', true],
    [SEALED_A, true],
    ['hunter2', false],
    ['aGk=', false], // base64, but too short to hold a nonce and a tag
    ['not base64!', false],
  ])('%j has the form of a sealed value: %s', (value, expected) => {
    expect(isSealed(value)).toBe(expected);
  });

  it.each([
    ['the default value', { name: 'pw', value: 'hunter2', values: {} }],
    ['an environment value', { name: 'pw', value: SEALED_A, values: { staging: 'hunter2' } }],
  ])('the secrets writer refuses %s in the clear', (_case, row) => {
    expect(() => writeSecrets({ secrets: [row] })).toThrow(UnsealedValueError);
  });

  it.each([
    ['userName', { userName: 'ann' }],
    ['accessKey', { accessKey: 'key' }],
    ['authToken', { authToken: 'token' }],
  ])('the device-cloud writer refuses a plain %s', (_field, change) => {
    expect(() => DATA_FORMATS.DEVICE_CLOUD.write({ ...readDeviceCloud(''), ...change })).toThrow(UnsealedValueError);
  });

  it('the database writer refuses a plain password', () => {
    expect(() => DATA_FORMATS.DATABASE.write({ ...DATA_FORMATS.DATABASE.read(''), password: 'pw' })).toThrow(
      UnsealedValueError,
    );
  });

  it('lists hand-edited cells that are not sealed, so the editor seals them before saving', () => {
    const file = readSecrets(
      JSON.stringify({ secrets: [{ name: 'pw', value: 'plain', values: { qa: SEALED_A, ci: 'x' } }] }),
    );
    expect(unsealedCells(file, isSealed)).toEqual([
      ['pw', ''],
      ['pw', 'ci'],
    ]);
  });

  it('hands the device-cloud commands the settings without the provider', () => {
    const settings = readDeviceCloud(`{"provider": "PCloudy", "userName": "${SEALED_A}"}`);
    expect(deviceCloudConfig(settings)).toEqual({
      userName: SEALED_A,
      accessKey: '',
      dataCenter: 'India',
      privateUrl: '',
      authToken: '',
    });
  });
});

describe('Excel workbooks', () => {
  it('writes sheets to .xlsx and reads them back', async () => {
    const file = {
      sheets: [
        {
          name: 'Users',
          columns: ['id', 'name'],
          rows: [
            ['1', 'Ann'],
            ['2', 'Bob, Jr.'],
          ],
        },
        { name: 'Empty', columns: ['x'], rows: [] },
      ],
    };
    const bytes = await writeWorkbook(file);
    expect(bytes.byteLength).toBeGreaterThan(0);
    expect(await readWorkbook(bytes)).toEqual(file);
  });
});
