import { describe, expect, it } from 'vitest';
import {
  addGeneratedCases,
  apiAiRequest,
  applyApiGroups,
  applyPreparedApis,
  groupOfComment,
  maskSecrets,
  namedApisOf,
  readApiGroups,
  readEstimate,
  readGeneratedCases,
  restoreSecrets,
} from './aiApiResults';
import { emptyApiDefinition, emptyMetadata, readApiFile, readTestCase, writeApiFile, writeTestCase } from './steps';
import type { ApiFunction } from './steps';

const api = (name: string, extra: Record<string, unknown> = {}, comment?: string): ApiFunction => ({
  name,
  params: [],
  comment,
  definition: { ...emptyApiDefinition(), path: `/${name}`, ...extra },
});
const apiFile = (...apis: ApiFunction[]) => writeApiFile({ summary: 'Shop', apis });

describe('what the AI service is told about an API', () => {
  it.each([
    [
      'a header object',
      { headers: { Authorization: 'Bearer abc123', Accept: 'json' } },
      { headers: { Authorization: '[redacted]', Accept: 'json' } },
    ],
    [
      'a header list',
      {
        headers: [
          { key: 'X-Api-Key', value: 'k-9' },
          { key: 'Accept', value: 'json' },
        ],
      },
      {
        headers: [
          { key: 'X-Api-Key', value: '[redacted]' },
          { key: 'Accept', value: 'json' },
        ],
      },
    ],
    [
      'a body with a password',
      { body: { user: 'ann', password: 'pw', pin: 12 } },
      { body: { user: 'ann', password: '[redacted]', pin: 12 } },
    ],
    ['a variable reference', { headers: { token: '::authToken::' } }, { headers: { token: '::authToken::' } }],
    ['an object under a secret-sounding key', { auth_token: { type: 'bearer' } }, { auth_token: { type: 'bearer' } }],
  ])('masks the credentials of %s', (_name, request, masked) => {
    expect(maskSecrets(request)).toEqual(masked);
  });

  it('puts the user’s own values back where the answer kept the mark', () => {
    const original = {
      headers: [
        { key: 'Cookie', value: 's=1' },
        { key: 'Authorization', value: 'Bearer t' },
      ],
      body: { password: 'pw' },
    };
    const answer = {
      headers: [
        { key: 'Accept', value: '*/*' },
        { key: 'Authorization', value: '[redacted]' },
        { key: 'Cookie', value: '[redacted]' },
      ],
      body: { password: '[redacted]', n: 1 },
    };
    expect(restoreSecrets(answer, original)).toEqual({
      headers: [
        { key: 'Accept', value: '*/*' },
        { key: 'Authorization', value: 'Bearer t' },
        { key: 'Cookie', value: 's=1' },
      ],
      body: { password: 'pw', n: 1 },
    });
  });

  it('sends the project, the type and each API under its qualified name, masked', () => {
    const [named] = namedApisOf(
      'api/shop/users.api.zelt',
      apiFile(api('login', { request: { headers: { Authorization: 'Basic dXNlcjpwdw==' } } })),
    );
    expect(named.qualifiedName).toBe('shop > users > login');
    expect(apiAiRequest('p-1', [named], { max_test_cases: 3 })).toEqual({
      project_id: 'p-1',
      test_case_type: 'api',
      apis: [
        {
          name: 'shop > users > login',
          params: [],
          definition: expect.objectContaining({ request: { headers: { Authorization: '[redacted]' } } }),
        },
      ],
      max_test_cases: 3,
    });
  });
});

describe('prepared APIs', () => {
  const before = apiFile(
    api('login', { request: { headers: { Authorization: 'Bearer real' } } }),
    api('logout'),
    api('me'),
  );

  it('replaces the chosen definitions by name, keeps credentials and adds no API', () => {
    const answer = {
      last_chunk: true,
      data: {
        apis: [
          {
            name: 'shop > login',
            method: 'post',
            path: '/login',
            request: { headers: { Authorization: '[redacted]', 'Content-Type': 'application/json' } },
            argumnets: [{ name: 'user' }],
          },
          { name: 'me', path: '/me', api_docs: 'Who I am' },
          { name: 'logout', path: '/bye' },
          { name: 'invented', path: '/x' },
        ],
      },
    };
    const { text, changed } = applyPreparedApis(before, answer, ['login', 'me']);
    expect(changed).toEqual(['login', 'me']);
    const file = readApiFile(text);
    expect(file.apis.map((entry) => entry.name)).toEqual(['login', 'logout', 'me']);
    expect(file.apis[0].definition).toMatchObject({
      method: 'POST',
      request: { headers: { Authorization: 'Bearer real', 'Content-Type': 'application/json' } },
      argumnets: [{ name: 'user' }],
    });
    expect(file.apis[1].definition.path).toBe('/logout');
    expect(file.apis[2].definition.api_docs).toBe('Who I am');
  });

  it('reports no change when the answer repeats the file', () => {
    expect(applyPreparedApis(before, { data: { apis: [{ name: 'logout', path: '/logout' }] } }).changed).toEqual([]);
  });
});

describe('API groups', () => {
  it.each([
    [
      {
        data: {
          groups: [
            { name: 'Users', apis: ['shop > me', 'login'] },
            { name: 'Empty', apis: [] },
          ],
        },
      },
    ],
    [{ data: JSON.stringify({ api_groups: { Users: ['me', { name: 'login' }] } }) }],
    [{ data: [{ group_name: ' Users ', api_names: ['me', 'login'] }] }],
  ])('reads the groups of %j', (answer) => {
    expect(readApiGroups(answer)).toEqual([{ name: 'Users', apis: ['me', 'login'] }]);
  });

  it('orders the APIs by group, names the group in the comment and leaves the others after them', () => {
    const before = apiFile(api('health'), api('login', {}, 'Group: Old — signs in'), api('cart'), api('me'));
    const { text, grouped } = applyApiGroups(before, [
      { name: 'Users', apis: ['me', 'login'] },
      { name: 'Shop', apis: ['cart', 'me'] },
    ]);
    expect(grouped).toBe(3);
    const file = readApiFile(text);
    expect(file.apis.map((entry) => [entry.name, entry.comment])).toEqual([
      ['login', 'Group: Users — signs in'],
      ['me', 'Group: Users'],
      ['cart', 'Group: Shop'],
      ['health', undefined],
    ]);
    expect(groupOfComment(file.apis[0].comment)).toBe('Users');
    expect(
      applyApiGroups(text, [
        { name: 'Users', apis: ['me', 'login'] },
        { name: 'Shop', apis: ['cart'] },
      ]).text,
    ).toBe(text);
  });
});

describe('the estimate', () => {
  it.each([
    [{ data: { max_test_cases: 42 } }, 42],
    [{ data: '{"estimate": "17"}' }, 17],
    [{ data: 8.6 }, 9],
    [{ data: { total: -1 } }, undefined],
    [{ data: { note: 'many' } }, undefined],
  ])('reads %j as %s', (answer, estimate) => {
    expect(readEstimate(answer)).toBe(estimate);
  });
});

describe('generated test cases', () => {
  it.each([
    [
      'cases with step lines',
      {
        data: {
          test_cases: [{ name: 'Id as text', steps: ['::apiResponse = --Call API-- {{users > get}} (([[abc]]))'] }],
        },
      },
      [{ name: 'Id as text', steps: ['::apiResponse = --Call API-- {{users > get}} (([[abc]]))'] }],
    ],
    [
      'cases as data',
      {
        data: {
          test_cases: [
            { title: 'Bad  id', arguments: ['abc'], expected_status: 400 },
            { body: { id: true }, status: '422', expected_json: { error: 'id' } },
          ],
        },
      },
      [
        {
          name: 'Bad id',
          steps: [
            '::apiResponse = --Call API-- {{users > get}} (([[abc]])) ',
            '--Verify status of-- ::apiResponse:: equals [[400]] ',
          ],
        },
        {
          name: 'users > get case 2',
          steps: [
            '::apiResponse = --Call API with JSON-- {{users > get}} --body-- [[{"id":true}]] ',
            '--Verify status of-- ::apiResponse:: equals [[422]] ',
            '--Verify JSON of response-- ::apiResponse:: contains [[{"error":"id"}]] ',
          ],
        },
      ],
    ],
    [
      'plain steps',
      { data: { steps: ['--Call API-- {{users > get}}'] } },
      [{ name: 'users > get', steps: ['--Call API-- {{users > get}}'] }],
    ],
    ['nothing usable', { data: { test_cases: [{ name: 'empty', steps: [] }, 'junk'] } }, []],
  ])('reads %s', (_name, answer, cases) => {
    expect(readGeneratedCases(answer, 'users > get')).toEqual(cases);
  });

  it('adds each case after the test case’s steps as a comment and its steps', () => {
    const before = writeTestCase(
      { metadata: { ...emptyMetadata(), summary: 'Users' }, manualSteps: [], steps: [] },
      { testCaseType: 'api' },
    );
    const after = addGeneratedCases(before, [
      {
        name: 'Bad id',
        steps: [
          '::apiResponse = --Call API-- {{users > get}} (([[abc]]))',
          '--Verify status of-- ::apiResponse:: equals [[400]]',
        ],
      },
    ]);
    const file = readTestCase(after, { testCaseType: 'api' });
    expect(file.metadata.summary).toBe('Users');
    expect(file.steps.map((step) => step.syntaxKey ?? step.kind)).toEqual([
      'comment',
      'call_api',
      'verify_http_response_status',
    ]);
    expect(after).toContain('\n#Bad id \n::apiResponse');
  });
});
