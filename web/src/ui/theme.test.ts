// The theme's text colours meet WCAG AA against the backgrounds they are drawn on: 4.5:1 for
// text, 3:1 for the borders of controls.
import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';

const styleSheet = readFileSync(new URL('../style.css', import.meta.url), 'utf8');

type Theme = 'dark' | 'light';

/** The custom properties of one theme's block in the style sheet. */
function tokens(theme: Theme): Record<string, string> {
  const block = new RegExp(`:root\\[data-theme='${theme}'\\]\\s*\\{([^}]*)\\}`).exec(styleSheet);
  if (!block) throw new Error(`no ${theme} theme in the style sheet`);
  return Object.fromEntries([...block[1].matchAll(/--([\w-]+):\s*(#[0-9a-fA-F]{6})/g)].map((m) => [m[1], m[2]]));
}

function luminance(hex: string): number {
  const [r, g, b] = [1, 3, 5].map((at) => {
    const channel = Number.parseInt(hex.slice(at, at + 2), 16) / 255;
    return channel <= 0.04045 ? channel / 12.92 : ((channel + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function contrast(a: string, b: string): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

const TEXT = 4.5;
const CONTROL = 3;

// [foreground token, background token, the ratio it must reach]
const pairs: [string, string, number][] = [
  ...['bg', 'panel', 'panel-2'].flatMap((background): [string, string, number][] => [
    ['text', background, TEXT],
    ['muted', background, TEXT],
    ['accent', background, TEXT],
    ['danger', background, TEXT],
    ['ok', background, TEXT],
  ]),
  ['on-strong', 'accent-strong', TEXT],
  ['on-strong', 'danger-strong', TEXT],
  ['control-border', 'bg', CONTROL],
  ['accent', 'bg', CONTROL],
];

describe.each<Theme>(['dark', 'light'])('the %s theme', (theme) => {
  const colours = tokens(theme);
  it.each(pairs)('--%s on --%s reaches %s:1', (foreground, background, needed) => {
    expect(colours[foreground], `--${foreground}`).toBeDefined();
    expect(colours[background], `--${background}`).toBeDefined();
    expect(contrast(colours[foreground], colours[background])).toBeGreaterThanOrEqual(needed);
  });
});

it('computes the known ratios of black and white', () => {
  expect(contrast('#ffffff', '#000000')).toBeCloseTo(21, 5);
  expect(contrast('#777777', '#ffffff')).toBeCloseTo(4.48, 2);
});
