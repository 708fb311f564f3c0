// The self-healing data the runner kept for a page's elements (one JSON object, element name to
// the latest record), as the page editor shows it beside each element.

export interface HealedElement {
  /** The locator the runner healed the element with, when the record names one. */
  locator?: string;
  locatorType?: string;
  /** The whole record, for the tooltip. */
  detail: string;
}

const LOCATOR_KEYS = ['healedLocator', 'healed_locator', 'newLocator', 'locator', 'selector'];
const TYPE_KEYS = ['healedLocatorType', 'locatorType', 'locator_type', 'type'];

function firstText(record: Record<string, unknown>, keys: string[]): string | undefined {
  for (const key of keys) {
    const value = record[key];
    if (typeof value === 'string' && value.trim() !== '') return value.trim();
  }
  return undefined;
}

/**
 * The healed elements of a snapshot file's text by name. Text that is no JSON object gives none
 * (the file is the runner's; a broken one must not stop the page from opening).
 */
export function readHealedElements(text: string | null): Map<string, HealedElement> {
  const healed = new Map<string, HealedElement>();
  if (!text) return healed;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return healed;
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return healed;
  for (const [name, value] of Object.entries(parsed as Record<string, unknown>)) {
    if (typeof value !== 'object' || value === null || Array.isArray(value)) continue;
    const record = value as Record<string, unknown>;
    // Screenshots are long base64 texts: the tooltip leaves them out.
    const shown = Object.fromEntries(
      Object.entries(record).filter(([, v]) => !(typeof v === 'string' && v.length > 300)),
    );
    healed.set(name, {
      locator: firstText(record, LOCATOR_KEYS),
      locatorType: firstText(record, TYPE_KEYS),
      detail: JSON.stringify(shown, null, 2),
    });
  }
  return healed;
}
