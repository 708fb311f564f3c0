import { describe, expect, it } from 'vitest';
import { apiAuthFileOf, readApiFile, withApiAuthFile, writeApiFile } from './api';
import { ProjectIndex, type ProjectFiles } from './projectIndex';

const KNOWN =
  '    "method": "GET",\n    "baseUrl": "http://127.0.0.1:9",\n    "path": "/users",\n    "request": {},\n' +
  '    "responses": [],\n    "argumnets": [],\n    "api_docs": "",\n    "valid_body": true';
const apiFile = (extra = '') => `>>summary: Users\n\n\n^^getUsers()\n{\n${KNOWN}${extra}\n}\n^^\n`;

describe('the authorization an API names', () => {
  it.each([
    ['none', apiFile(), undefined],
    ['a file that exists', apiFile(',\n    "authFile": "api-auth/admin.auth.zelt"'), 'api-auth/admin.auth.zelt'],
    ['a file that is missing', apiFile(',\n    "authFile": "api-auth/gone.auth.zelt"'), 'api-auth/gone.auth.zelt'],
    [
      'unknown keys around it',
      apiFile(
        ',\n    "retries": 2,\n    "authFile": "api-auth/team/ops.auth.zelt",\n    "tags": [\n        "x"\n    ]',
      ),
      'api-auth/team/ops.auth.zelt',
    ],
    ['a value that is not a path', apiFile(',\n    "authFile": 7'), 7],
  ])('%s is read and written back byte for byte', (_, text, expected) => {
    const file = readApiFile(text);
    expect(apiAuthFileOf(file.apis[0].definition)).toEqual(expected);
    expect(writeApiFile(file)).toBe(text);
  });

  it('is written after the other keys when chosen, replaced in place, and removed for none', () => {
    const plain = apiFile(',\n    "retries": 2');
    const chosen = apiFile(',\n    "retries": 2,\n    "authFile": "api-auth/admin.auth.zelt"');
    const choose = (text: string, auth: string | undefined) => {
      const file = readApiFile(text);
      const api = file.apis[0];
      return writeApiFile({ ...file, apis: [{ ...api, definition: withApiAuthFile(api.definition, auth) }] });
    };
    expect(choose(plain, 'api-auth/admin.auth.zelt')).toBe(chosen);
    expect(choose(chosen, 'api-auth/other.auth.zelt')).toBe(chosen.replace('admin', 'other'));
    expect(choose(chosen, undefined)).toBe(plain);
  });

  it('keeps a hand-formatted API as it was while only its neighbour changes', () => {
    const handWritten = '^^getUsers()\n{"method": "GET", "baseUrl": "", "path": "/users",\n  "x": 1}\n^^\n';
    const text = `\n${handWritten}\n${apiFile().split('\n\n\n')[1]}`;
    const file = readApiFile(text);
    expect(writeApiFile(file)).toBe(text);
    const [first, second] = file.apis;
    const changed = writeApiFile({
      ...file,
      apis: [first, { ...second, definition: withApiAuthFile(second.definition, 'api-auth/admin.auth.zelt') }],
    });
    expect(changed).toContain(handWritten);
    expect(changed).toContain('"valid_body": true,\n    "authFile": "api-auth/admin.auth.zelt"\n}');
    const edited = writeApiFile({ ...file, apis: [{ ...first, definition: { ...first.definition, path: '/u' } }] });
    expect(edited).toContain('{\n    "method": "GET",\n    "baseUrl": "",\n    "path": "/u",\n    "x": 1\n}');
  });
});

describe("the project index's authorization files", () => {
  it('lists api-auth/**/*.auth.zelt, follows changes, and ignores other files', async () => {
    const tree: Record<string, string> = {
      'api-auth/admin.auth.zelt': '{"type": "none"}',
      'api-auth/team/ops.auth.zelt': '{}',
      'api-auth/notes.txt': '',
      'api/a.auth.zelt': '{}',
    };
    const files: ProjectFiles = {
      async list(dir) {
        const names = new Map<string, boolean>();
        for (const path of Object.keys(tree)) {
          if (!path.startsWith(`${dir}/`)) continue;
          const [name, ...rest] = path.slice(dir.length + 1).split('/');
          names.set(name, rest.length > 0);
        }
        return [...names].map(([name, isDirectory]) => ({ name, isDirectory }));
      },
      async read(path) {
        if (!(path in tree)) throw new Error(`no ${path}`);
        return tree[path];
      },
    };
    const index = await ProjectIndex.build(files);
    expect(index.allAuthFiles()).toEqual(['api-auth/admin.auth.zelt', 'api-auth/team/ops.auth.zelt']);
    delete tree['api-auth/admin.auth.zelt'];
    tree['api-auth/billing.auth.zelt'] = '';
    await index.refreshChanged(['api-auth/admin.auth.zelt', 'api-auth/billing.auth.zelt']);
    expect(index.allAuthFiles()).toEqual(['api-auth/billing.auth.zelt', 'api-auth/team/ops.auth.zelt']);
    delete tree['api-auth/team/ops.auth.zelt'];
    await index.refresh('api-auth/team');
    expect(index.allAuthFiles()).toEqual(['api-auth/billing.auth.zelt']);
  });
});
