import { describe, expect, it } from 'vitest';
import { mergeSnaps, readAutoheal, snapsFile } from './autoheal';
import { parseProfile, parseSuite, serialize } from './suites';

describe('self-healing data', () => {
  it.each([
    ['page/login.page.zelt', '/proj/page/qv__autoheal/login/qv__snaps.json'],
    ['page\\shop\\cart.page.zelt', '/proj/page/shop/qv__autoheal/cart/qv__snaps.json'],
    ['/proj/page/home.page.zelt', '/proj/page/qv__autoheal/home/qv__snaps.json'],
    ['/elsewhere/home.page.zelt', null],
    ['../outside/home.page.zelt', null],
    ['', null],
  ])('%s', (page, file) => {
    expect(snapsFile('/proj/', page)).toBe(file);
  });

  it('merges records by element and refuses to replace a file it cannot read', () => {
    const record = readAutoheal({ page: 'page/a.page.zelt', element: 'Submit', locator: '//a/following-sibling::b' });
    expect(record).not.toBeNull();
    const merged = JSON.parse(mergeSnaps('{"Other":{"x":1}}', [record!]));
    expect(merged).toEqual({
      Other: { x: 1 },
      Submit: { page: 'page/a.page.zelt', element: 'Submit', locator: '//a/following-sibling::b' },
    });
    expect(() => mergeSnaps('[1,2]', [record!])).toThrow(/left unchanged/);
    expect(readAutoheal({ element: 'x' })).toBeNull();
  });
});

describe('suites and profiles', () => {
  it('reads files with defaults and keeps unknown keys', () => {
    expect(parseSuite('', 'test-suite/smoke.suite.zelt')).toEqual({ name: 'smoke', description: '', tests: [] });
    const profile = parseProfile(
      '{"environment":"staging","tests":["t.web.tc.zelt"],"owner":"ann"}',
      'nightly.profile.zelt',
    );
    expect(profile).toMatchObject({
      name: 'nightly',
      environment: 'staging',
      tests: ['t.web.tc.zelt'],
      owner: 'ann',
      workers: 1,
    });
    expect(parseProfile(serialize(profile), 'x.profile.zelt')).toEqual(profile);
  });

  it.each([
    ['{', /not valid JSON/],
    ['[]', /JSON object/],
    ['{"tests":"a"}', /list of paths/],
    ['{"workers":0}', /whole number/],
    ['{"headless":"yes"}', /boolean/],
  ])('refuses %s', (text, error) => {
    expect(() => parseProfile(text, 'p.profile.zelt')).toThrow(error);
  });
});
