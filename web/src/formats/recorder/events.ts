// Recorded actions into steps. The recorder reports each action as JSON: what was done, the
// value typed or chosen, and the element it was done on. Elements that a page of the project
// already holds (same locator) are referred to there; a new element goes to the page the
// recorder named when the project has it, else to the common component "page/web/Common.component.zelt".
import { buildStep, type PageElement, type Step, type ValueInput } from '../steps';

/** Where new web test cases are saved, below the project folder. */
export const RECORDED_TEST_FOLDER = 'test/web';
/** The component that receives the elements no page of the project could take. */
export const COMMON_COMPONENT_FILE = 'page/web/Common.component.zelt';
export const COMMON_COMPONENT_PATH = 'web > Common';

export interface RecordedElement {
  name?: string;
  locatorType?: string;
  locator: string;
  elementType?: string;
  /** The page the recorder thinks it belongs to ("auth > Login"). */
  page?: string;
  backupLocators?: { locatorType: string; locator: string }[];
  labels?: string[];
}

/** Recorder action names and the step syntax each becomes. */
const ACTIONS: Record<string, string> = {
  navigate: 'open_url',
  goto: 'open_url',
  open_url: 'open_url',
  click: 'click_on_element',
  check: 'click_on_element',
  uncheck: 'click_on_element',
  dblclick: 'double_click_on_element',
  double_click: 'double_click_on_element',
  contextmenu: 'right_click_on_element',
  right_click: 'right_click_on_element',
  input: 'input_value',
  fill: 'input_value',
  change: 'input_value',
  select: 'select_value',
  hover: 'hover_on_element',
  press: 'press_keys',
  keypress: 'press_keys',
  back: 'go_back',
  forward: 'go_forward',
  reload: 'reload_page',
  drag: 'drag_and_drop_on_element',
  scroll: 'scroll_by_xy',
  switch_tab: 'switch_to_tab_i',
  new_tab: 'open_new_tab',
  close_tab: 'close_current_tab',
  accept_dialog: 'accept_dialog',
  dismiss_dialog: 'dismiss_dialog',
};

export class RecordedEventError extends Error {}

const text = (value: unknown): string => (value === undefined || value === null ? '' : String(value));

function readElement(value: unknown): RecordedElement | null {
  if (typeof value !== 'object' || value === null) return null;
  const raw = value as Record<string, unknown>;
  const locator = text(raw.locator ?? raw.selector);
  if (!locator) return null;
  const backups = Array.isArray(raw.backupLocators) ? raw.backupLocators : [];
  return {
    name: raw.name === undefined ? undefined : text(raw.name),
    locatorType: raw.locatorType === undefined ? undefined : text(raw.locatorType),
    locator,
    elementType: raw.elementType === undefined ? undefined : text(raw.elementType),
    page: raw.page === undefined ? undefined : text(raw.page),
    backupLocators: backups
      .filter((b): b is Record<string, unknown> => typeof b === 'object' && b !== null)
      .map((b) => ({ locatorType: text(b.locatorType), locator: text(b.locator) }))
      .filter((b) => b.locator !== ''),
    labels: Array.isArray(raw.labels) ? raw.labels.map(text).filter((label) => label !== '') : [],
  };
}

/** The element of a pick (the user chose one element, nothing was done to it); null for an action. */
export function pickedElement(event: Record<string, unknown>): RecordedElement | null {
  const action = text(event.action ?? event.type);
  if (action !== 'pick' && action !== 'pick_element' && event.picked !== true) return null;
  return readElement(event.element);
}

/** A page's elements as the placer sees them. */
export interface PageElements {
  pagePath: string;
  elements: readonly PageElement[];
}

/** A name the element lines and qualified references can carry: no ";", ">", "{", "}" or line breaks. */
export function elementNameOf(element: RecordedElement): string {
  const wanted = element.name || element.labels?.[0] || element.locator;
  const name = wanted
    .replace(/[^\p{L}\p{N}_ -]+/gu, '_')
    .replace(/\s*_[\s_]*/g, '_')
    .replace(/^[_ -]+|[_ -]+$/g, '')
    .slice(0, 60);
  return name || 'element';
}

/**
 * Decides where each recorded element lives. Pages of the project are read once; elements
 * added during the recording are kept per page until the recording is saved.
 */
export class ElementPlacer {
  private readonly pages = new Map<string, PageElement[]>();
  /** Elements added by this recording, per page path, in the order they were met. */
  readonly added = new Map<string, PageElement[]>();

  constructor(pages: readonly PageElements[]) {
    for (const page of pages) this.pages.set(page.pagePath, [...page.elements]);
  }

  /** The added elements are now in their pages' files: they count as the pages' own from here on. */
  commit(): void {
    for (const [pagePath, elements] of this.added)
      this.pages.set(pagePath, [...(this.pages.get(pagePath) ?? []), ...elements]);
    this.added.clear();
  }

  /** The qualified name ("auth > Login > user") that a step refers to the element by. */
  place(recorded: RecordedElement): string {
    const locatorType = recorded.locatorType || 'CSS';
    for (const [pagePath, elements] of [...this.pages, ...this.added]) {
      const same = elements.find((e) => e.locator === recorded.locator && e.locatorType === locatorType);
      if (same) return `${pagePath} > ${same.name}`;
    }
    const pagePath = recorded.page && this.pages.has(recorded.page) ? recorded.page : COMMON_COMPONENT_PATH;
    const taken = new Set(
      [...(this.pages.get(pagePath) ?? []), ...(this.added.get(pagePath) ?? [])].map((e) => e.name),
    );
    const base = elementNameOf(recorded);
    let name = base;
    for (let counter = 1; taken.has(name); counter += 1) name = `${base}_${counter}`;
    const element: PageElement = {
      name,
      locatorType,
      locator: recorded.locator,
      elementType: recorded.elementType ?? '',
      backupLocators: recorded.backupLocators ?? [],
      recorderLabels: recorded.labels ?? [],
      pageLabels: [],
      hasSecondElement: false,
    };
    this.added.set(pagePath, [...(this.added.get(pagePath) ?? []), element]);
    return `${pagePath} > ${name}`;
  }
}

/** The step for one recorded action, with its elements placed by `placer`. */
export function stepOfEvent(event: Record<string, unknown>, placer: ElementPlacer): Step {
  const action = text(event.action ?? event.type);
  const key = ACTIONS[action] ?? action;
  const element = () => {
    const found = readElement(event.element);
    if (!found) throw new RecordedEventError(`The recorded "${action}" has no element.`);
    return placer.place(found);
  };
  const value = text(event.value);
  switch (key) {
    case 'open_url':
      return buildStep(key, [text(event.url ?? event.value)]);
    case 'click_on_element':
    case 'double_click_on_element':
    case 'right_click_on_element':
    case 'hover_on_element':
      return buildStep(key, [element()]);
    case 'input_value':
    case 'select_value':
      return buildStep(key, [value, element()]);
    case 'press_keys': {
      const keys = text(event.keys ?? event.value);
      return event.element ? buildStep('press_keys_on_element', [element(), keys]) : buildStep(key, [keys]);
    }
    case 'drag_and_drop_on_element': {
      const target = readElement(event.target);
      if (!target) throw new RecordedEventError('The recorded drag has no target element.');
      return buildStep(key, [element(), placer.place(target)]);
    }
    case 'scroll_by_xy':
      return buildStep(key, [text(event.x ?? 0), text(event.y ?? 0)]);
    case 'switch_to_tab_i':
      return buildStep(key, [text(event.index ?? event.value)]);
    default: {
      // Any other catalog syntax: its values in order, elements given as objects.
      const values = Array.isArray(event.values) ? event.values : [];
      const inputs: ValueInput[] = values.map((item) => {
        const asElement = readElement(item);
        return asElement ? placer.place(asElement) : text(item);
      });
      try {
        return buildStep(key, inputs);
      } catch (error) {
        throw new RecordedEventError(
          `The recorded "${action}" could not become a step: ${error instanceof Error ? error.message : String(error)}`,
        );
      }
    }
  }
}
