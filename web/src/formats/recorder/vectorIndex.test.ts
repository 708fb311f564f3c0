import { describe, expect, it } from 'vitest';
import {
  documentBatches,
  functionDocuments,
  readVectorHits,
  testDocuments,
  testTypeOf,
  type VectorDocument,
} from './vectorIndex';

const page = [
  '>>summary: Login',
  '',
  '==user;CSS;#user;Input;[];[];[];;==',
  '',
  '^^signIn(name:text)',
  '# Signs in with a name',
  '--Input value-- [[::name::]] --into-- {{auth > Login > user}} ',
  '^^',
  '',
].join('\n');

describe('documents for the vector search tool', () => {
  it('makes one document per page function, named by its qualified name', () => {
    const [doc] = functionDocuments([{ file: 'page/auth/Login.page.zelt', text: page }]);
    expect(doc.id).toBe('auth > Login > signIn');
    expect(doc.name).toBe('signIn');
    expect(doc.file).toBe('page/auth/Login.page.zelt');
    expect(doc.text.split('\n')[0]).toBe('^^signIn(name:text)');
    expect(doc.text).toContain('{{auth > Login > user}}');
  });

  it.each([
    ['test/a.web.tc.zelt', 'web'],
    ['test/b.API.tc.zelt', 'api'],
    ['test/c.mobile.tc.zelt', 'mobile'],
    ['test/d.tc.zelt', 'web'],
  ])('%s is a %s test', (file, type) => expect(testTypeOf(file)).toBe(type));

  it('makes one document per test case with its summary, tags and steps', () => {
    const text = '>>testDataType: NONE\n>>summary: Buys socks\n>>tags: cart\n\n\n--Go back-- \n\n';
    expect(testDocuments([{ file: 'test/web/buy.web.tc.zelt', text }])).toEqual([
      {
        id: 'test/web/buy.web.tc.zelt',
        name: 'buy.web',
        file: 'test/web/buy.web.tc.zelt',
        text: 'Buys socks\ncart\n--Go back--',
        testType: 'web',
      },
    ]);
  });

  it('cuts a long document so one batch always fits', () => {
    const long = `>>summary: x\n\n\n${'--Go back-- \n'.repeat(2000)}`;
    const [doc] = testDocuments([{ file: 'test/long.web.tc.zelt', text: long }]);
    expect(doc.text.length).toBe(8000);
  });
});

describe('batches of documents', () => {
  const doc = (id: string, size: number, testType?: VectorDocument['testType']): VectorDocument => ({
    id,
    name: id,
    file: id,
    text: 'x'.repeat(size),
    testType,
  });
  it.each([
    ['all in one', [doc('a', 10), doc('b', 10)], 1000, [['a', 'b']]],
    ['split at the limit', [doc('a', 400), doc('b', 400), doc('c', 400)], 1000, [['a', 'b'], ['c']]],
    ['one per type', [doc('a', 1, 'web'), doc('b', 1, 'api'), doc('c', 1, 'api')], 1000, [['a'], ['b', 'c']]],
    ['none', [], 1000, []],
  ])('%s', (_, documents, limit, ids) => {
    const batches = documentBatches(documents, limit);
    expect(batches.map((batch) => batch.map((d) => d.id))).toEqual(ids);
    for (const batch of batches) if (batch.length > 1) expect(JSON.stringify(batch).length).toBeLessThanOrEqual(limit);
  });
});

describe('search answers', () => {
  it.each([
    [
      [{ id: 'auth > Login > signIn', file: 'page/auth/Login.page.zelt', score: 0.91, text: 'signs in' }],
      [
        {
          id: 'auth > Login > signIn',
          name: 'signIn',
          file: 'page/auth/Login.page.zelt',
          score: 0.91,
          text: 'signs in',
        },
      ],
    ],
    [
      { results: [{ metadata: { path: 'test/a.web.tc.zelt', name: 'a' }, similarity: '0.5' }] },
      [{ id: 'test/a.web.tc.zelt', name: 'a', file: 'test/a.web.tc.zelt', score: 0.5, text: '' }],
    ],
    [[{ name: 'no id or file' }, 'text', null], []],
    ['not a list', []],
  ])('%j', (data, hits) => expect(readVectorHits(data)).toEqual(hits));
});
