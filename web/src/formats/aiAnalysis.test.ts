import { describe, expect, it } from 'vitest';
import {
  addAnalyzedElements,
  analyzedElement,
  analyzedElements,
  analyzedPageFile,
  analyzedPages,
  elementTypeOf,
  locatorTypeOf,
} from './aiAnalysis';
import { readPageFile, writePageFile } from './steps';

describe('analysed elements', () => {
  it.each([
    [{ name: 'Sign in', selector: '#login', type: 'button' }, 'Sign in', 'CSS', '#login', 'Button'],
    [
      { label: 'E-mail', xpath: "//input[@name='email']", element_type: 'textbox' },
      'E-mail',
      'XPATH',
      "//input[@name='email']",
      'Input',
    ],
    [{ name: 'a;b > {c}', locator: 'a.more', locator_type: 'css', tag: 'a' }, 'a_b_c', 'CSS', 'a.more', 'Link'],
    [{ name: 'Terms', locator: '(//label)[2]', type: 'check box' }, 'Terms', 'XPATH', '(//label)[2]', 'Check Box'],
    [{ name: 'Odd', locator: 'text=Hello', locatorType: 'text', type: 'widget' }, 'Odd', 'text', 'text=Hello', ''],
  ])('%j becomes %s (%s %s, %s)', (raw, name, locatorType, locator, elementType) => {
    expect(analyzedElement(raw)).toMatchObject({ name, locatorType, locator, elementType });
  });

  it('leaves out entries without a locator and reads the answer under data, as text too', () => {
    const answer = {
      last_chunk: true,
      data: JSON.stringify({ elements: [{ name: 'x' }, { name: 'Go', css: 'button' }] }),
    };
    expect(analyzedElements(answer).map((element) => element.name)).toEqual(['Go']);
    expect(analyzedElements({ data: 'not json' })).toEqual([]);
  });

  it.each([
    ['button', 'Button'],
    ['Radio Button', 'Radio Button'],
    ['toggle', 'Switch'],
    ['h2', 'Text'],
    ['', ''],
  ])('kind %s is kept as %s', (kind, type) => expect(elementTypeOf(kind)).toBe(type));

  it.each([
    ['', '/html/body', 'XPATH'],
    ['xpath', 'div', 'XPATH'],
    ['', '.card', 'CSS'],
  ])('locator type %j of %s is %s', (given, locator, type) => expect(locatorTypeOf(given, locator)).toBe(type));
});

describe('elements added to a page', () => {
  const page = writePageFile({
    summary: 'Login',
    elements: [{ ...analyzedElement({ name: 'Sign in', selector: '#login' })! }],
    functions: [],
  });

  it('skips a locator the page has, numbers a taken name and keeps the page', () => {
    const result = addAnalyzedElements(
      page,
      analyzedElements({
        elements: [
          { name: 'Again', selector: '#login' },
          { name: 'Sign in', selector: '#sso' },
          { name: 'Help', selector: '.help' },
        ],
      }),
      'web',
    );
    expect(result).toMatchObject({ added: 2, known: 1 });
    const file = readPageFile(result.text, { testCaseType: 'web' });
    expect(file.summary).toBe('Login');
    expect(file.elements.map((element) => [element.name, element.locator])).toEqual([
      ['Sign in', '#login'],
      ['Sign in_2', '#sso'],
      ['Help', '.help'],
    ]);
  });
});

describe('analysed site pages', () => {
  it('names pages from their name or address, numbers repeats and keeps their own elements', () => {
    const pages = analyzedPages({
      data: {
        pages: [
          { name: 'Home page', url: 'https://shop.test/', elements: [{ name: 'Logo', selector: '#logo' }] },
          { url: 'https://shop.test/cart', elements: [] },
          { title: 'Home page', url: 'https://shop.test/index' },
          { url: 'not an address' },
        ],
      },
    });
    expect(pages.map((page) => [page.name, page.elements.length])).toEqual([
      ['Home_page', 1],
      ['cart', 0],
      ['Home_page_2', 0],
      ['Page_4', 0],
    ]);
  });

  it('writes a page file with the page address in its summary', () => {
    const [page] = analyzedPages({
      pages: [
        { name: 'Cart', url: 'https://shop.test/cart', elements: [{ name: 'Pay', selector: '#pay', type: 'button' }] },
      ],
    });
    const file = readPageFile(analyzedPageFile(page), { testCaseType: 'web' });
    expect(file.summary).toBe('Cart (https://shop.test/cart)');
    expect(file.elements).toMatchObject([{ name: 'Pay', locatorType: 'CSS', locator: '#pay', elementType: 'Button' }]);
  });
});
