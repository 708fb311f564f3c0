import { describe, expect, it } from 'vitest';
import { tabTitles } from './tabTitles';

describe('tab titles', () => {
  it.each([
    {
      name: 'distinct names show the name alone',
      paths: ['/p/a/login.zelt', '/p/b/cart.zelt'],
      titles: ['login.zelt', 'cart.zelt'],
    },
    {
      name: 'twins show their nearest differing folder',
      paths: ['/p/web/login.zelt', '/p/api/login.zelt', '/p/x.zelt'],
      titles: ['login.zelt — web', 'login.zelt — api', 'x.zelt'],
    },
    {
      name: 'twins in same-named folders go up until they differ',
      paths: ['/p/shop/cases/login.zelt', '/p/admin/cases/login.zelt'],
      titles: ['login.zelt — shop/cases', 'login.zelt — admin/cases'],
    },
    { name: 'nothing open', paths: [], titles: [] },
  ])('$name', ({ paths, titles }) => {
    expect(tabTitles(paths)).toEqual(titles);
  });
});
