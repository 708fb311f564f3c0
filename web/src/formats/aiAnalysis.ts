// What the AI service's site and page analyses become: page elements, and pages made of them.
// A page's elements land in its editor as an unsaved change; a site's pages are listed for the
// user to choose and name before any file is written.
import { isObject, payload as answerPayload } from './aiResults';
import { elementNameOf } from './recorder/events';
import { emptyElement, readPageFile, writePageFile } from './steps';
import type { BackupLocator, PageElement, PageFile, TestCaseType } from './steps';

const text = (value: unknown): string =>
  typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '';

/** The first list found under one of `keys`, or the value itself when it is a list. */
function listUnder(value: unknown, keys: readonly string[]): unknown[] {
  if (Array.isArray(value)) return value;
  if (!isObject(value)) return [];
  for (const key of keys) if (Array.isArray(value[key])) return value[key] as unknown[];
  return [];
}

const ELEMENT_TYPES: [RegExp, string][] = [
  [/^(button|submit|btn)$/i, 'Button'],
  [/^(input|textbox|text_?field|textarea|search|email|password|combobox|select)$/i, 'Input'],
  [/^(check_?box)$/i, 'Check Box'],
  [/^(radio|radio_?button)$/i, 'Radio Button'],
  [/^(switch|toggle)$/i, 'Switch'],
  [/^(link|a|anchor)$/i, 'Link'],
  [/^(text|label|heading|h[1-6]|p|span|paragraph)$/i, 'Text'],
  [/^(nav|navigation|menu)$/i, 'Nav'],
  [/^(section|div|form|region|container|dialog)$/i, 'Section'],
];

/** The element type a page keeps for the kind the service names; the empty text when unknown. */
export function elementTypeOf(kind: string): string {
  const compact = kind.trim().replace(/[\s-]+/g, '_');
  return ELEMENT_TYPES.find(([pattern]) => pattern.test(compact))?.[1] ?? '';
}

/** "CSS" or "XPATH" as given, else guessed from the locator's first character. */
export function locatorTypeOf(given: string, locator: string): string {
  const upper = given.trim().toUpperCase();
  if (upper === 'CSS' || upper === 'XPATH') return upper;
  if (given.trim() !== '') return given.trim();
  return /^[/(]/.test(locator) ? 'XPATH' : 'CSS';
}

function backupsOf(value: unknown): BackupLocator[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry) => {
    if (typeof entry === 'string' && entry.trim()) return [{ locatorType: locatorTypeOf('', entry), locator: entry }];
    if (!isObject(entry)) return [];
    const locator = text(entry.locator ?? entry.selector);
    return locator
      ? [{ locatorType: locatorTypeOf(text(entry.locatorType ?? entry.locator_type), locator), locator }]
      : [];
  });
}

/** One analysed element as a page keeps it; null when it names no locator. */
export function analyzedElement(value: unknown): PageElement | null {
  if (!isObject(value)) return null;
  const xpath = text(value.xpath);
  const locator = text(value.locator ?? value.selector ?? value.css) || xpath;
  if (!locator) return null;
  const label = text(value.label ?? value.text);
  const element = emptyElement(
    elementNameOf({ name: text(value.name ?? value.element_name), labels: label ? [label] : [], locator }),
  );
  element.locator = locator;
  element.locatorType = locatorTypeOf(text(value.locatorType ?? value.locator_type), locator);
  element.elementType = elementTypeOf(text(value.elementType ?? value.element_type ?? value.type ?? value.tag));
  element.backupLocators = backupsOf(value.backupLocators ?? value.backup_locators);
  if (label) element.pageLabels = [label];
  return element;
}

function elementsOf(value: unknown): PageElement[] {
  const list = listUnder(value, ['elements', 'page_elements', 'locators']);
  return list.flatMap((entry) => analyzedElement(entry) ?? []);
}

/** The elements of a page analysis answer. */
export const analyzedElements = (answer: Record<string, unknown>): PageElement[] => elementsOf(answerPayload(answer));

export interface AnalyzedPage {
  name: string;
  url: string;
  elements: PageElement[];
}

/** A page name a file can take: letters, digits, "_" and "-" only. */
export function pageNameOf(wanted: string, fallback: string): string {
  const name = wanted
    .replace(/[^\p{L}\p{N}_-]+/gu, '_')
    .replace(/_+/g, '_')
    .replace(/^[_-]+|[_-]+$/g, '')
    .slice(0, 60);
  return name || fallback;
}

function nameFromUrl(url: string): string {
  try {
    const parsed = new URL(url);
    const last = parsed.pathname.split('/').filter(Boolean).pop();
    return last ?? parsed.hostname.split('.')[0] ?? '';
  } catch {
    return '';
  }
}

/** The pages of a site analysis answer, each with its own elements; pages of one name are numbered. */
export function analyzedPages(answer: Record<string, unknown>): AnalyzedPage[] {
  const list = listUnder(answerPayload(answer), ['pages', 'site_pages']);
  const taken = new Set<string>();
  return list.filter(isObject).map((entry, index) => {
    const url = text(entry.url ?? entry.page_url);
    const base = pageNameOf(
      text(entry.name ?? entry.page_name ?? entry.title) || nameFromUrl(url),
      `Page_${index + 1}`,
    );
    let name = base;
    for (let n = 2; taken.has(name.toLowerCase()); n += 1) name = `${base}_${n}`;
    taken.add(name.toLowerCase());
    return { name, url, elements: elementsOf(entry) };
  });
}

export interface MergeResult {
  text: string;
  added: number;
  /** Elements left out because the page has one with the same locator. */
  known: number;
}

/** Adds elements to a page's elements: one already there by locator is left out, a taken name numbered. */
function mergeElements(page: PageFile, elements: readonly PageElement[]): { added: number; known: number } {
  const names = new Set(page.elements.map((element) => element.name.toLowerCase()));
  const locators = new Set(page.elements.map((element) => `${element.locatorType}\n${element.locator}`));
  let added = 0;
  for (const element of elements) {
    const key = `${element.locatorType}\n${element.locator}`;
    if (locators.has(key)) continue;
    let name = element.name;
    for (let n = 2; names.has(name.toLowerCase()); n += 1) name = `${element.name}_${n}`;
    names.add(name.toLowerCase());
    locators.add(key);
    page.elements.push({ ...element, name });
    added += 1;
  }
  return { added, known: elements.length - added };
}

/** The page file's text with the analysed elements added after its own. */
export function addAnalyzedElements(
  pageText: string,
  elements: readonly PageElement[],
  testCaseType: TestCaseType,
): MergeResult {
  const page = readPageFile(pageText, { testCaseType });
  const { added, known } = mergeElements(page, elements);
  return { text: writePageFile(page), added, known };
}

/** A new page file of an analysed page. */
export function analyzedPageFile(page: AnalyzedPage): string {
  const file: PageFile = { summary: page.url ? `${page.name} (${page.url})` : page.name, elements: [], functions: [] };
  mergeElements(file, page.elements);
  return writePageFile(file);
}
