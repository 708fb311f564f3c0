import { describe, expect, it } from 'vitest';
import { qualifiedFunctionName, qualifiedPagePath } from './names';

describe('qualified function names', () => {
  it.each([
    ['login/LoginPage.page.zelt', 'Sign in', 'login > LoginPage > Sign in'],
    ['login\\LoginPage.page.zelt', 'Sign in', 'login > LoginPage > Sign in'],
    ['Header.component.zelt', 'open menu', 'Header > open menu'],
    ['app/Home.mpage.zelt', 'tap', 'app > Home > tap'],
    ['app/Bar.mcomponent.zelt', 'swipe', 'app > Bar > swipe'],
    ['lib/util.fn.zelt', 'now', 'lib > util > now'],
    ['orders.api.zelt', 'create', 'orders > create'],
    ['/shop/cart.v2.page.zelt', 'add', 'shop > cart.v2 > add'],
  ])('%s and %s give %s', (file, fn, expected) => {
    expect(qualifiedFunctionName(file, fn)).toBe(expected);
  });

  it('names a page without its suffix', () => {
    expect(qualifiedPagePath('login/LoginPage.page.zelt')).toBe('login > LoginPage');
  });
});
