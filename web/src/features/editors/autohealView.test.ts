import { describe, expect, it } from 'vitest';
import { readHealedElements } from './autohealView';

describe('self-healing data of a page', () => {
  it.each([
    [null, []],
    ['', []],
    ['not json', []],
    ['[1, 2]', []],
    ['{"a": 3, "b": {"locator": "#b"}}', [['b', '#b', undefined]]],
    ['{"c": {"healedLocator": "//c", "locatorType": "XPATH", "locator": "#old"}}', [['c', '//c', 'XPATH']]],
    ['{"d": {"note": "no locator"}}', [['d', undefined, undefined]]],
  ])('%j gives %j', (text, expected) => {
    const healed = readHealedElements(text);
    expect([...healed].map(([name, h]) => [name, h.locator, h.locatorType])).toEqual(expected);
  });
});
