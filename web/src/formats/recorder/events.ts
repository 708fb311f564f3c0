// Recorded actions into steps. The recorder reports each action as JSON: what was done, the
// value typed or chosen, and the element it was done on. Elements that a page of the project
// already holds (same locator) are referred to there; a new element goes to the page the
// recorder named when the project has it, else to the common component of the recording's kind
// ("page/web/Common.component.zelt", "page/mobile/Common.mcomponent.zelt").
import { buildStep, type PageElement, type Step, type ValueInput } from '../steps';

/** Where new web test cases are saved, below the project folder. */
export const RECORDED_TEST_FOLDER = 'test/web';
/** The component that receives the elements no page of the project could take. */
export const COMMON_COMPONENT_FILE = 'page/web/Common.component.zelt';
export const COMMON_COMPONENT_PATH = 'web > Common';

export type RecordingKind = 'web' | 'mobile';

/** Where a recording of each kind is saved, below the project folder. */
export interface RecordingTarget {
  testFolder: string;
  suffix: string;
  /** The component for elements no page could take: its file and its page path. */
  commonFile: string;
  commonPath: string;
}

export const RECORDING_TARGETS: Record<RecordingKind, RecordingTarget> = {
  web: {
    testFolder: RECORDED_TEST_FOLDER,
    suffix: '.web.tc.zelt',
    commonFile: COMMON_COMPONENT_FILE,
    commonPath: COMMON_COMPONENT_PATH,
  },
  mobile: {
    testFolder: 'test/mobile',
    suffix: '.mobile.tc.zelt',
    commonFile: 'page/mobile/Common.mcomponent.zelt',
    commonPath: 'mobile > Common',
  },
};

export interface RecordedElement {
  name?: string;
  locatorType?: string;
  locator: string;
  elementType?: string;
  /** The page the recorder thinks it belongs to ("auth > Login"). */
  page?: string;
  /** A mobile element's operating system ("android", "ios"). */
  os?: string;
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
    os: raw.os === undefined ? undefined : text(raw.os),
    backupLocators: backups
      .filter((b): b is Record<string, unknown> => typeof b === 'object' && b !== null)
      .map((b) => ({ locatorType: text(b.locatorType), locator: text(b.locator) }))
      .filter((b) => b.locator !== ''),
    labels: Array.isArray(raw.labels) ? raw.labels.map(text).filter((label) => label !== '') : [],
  };
}

/** Mobile recorder action names and the step syntax each becomes. */
const MOBILE_ACTIONS: Record<string, string> = {
  tap: 'mobile.tap_on_element',
  click: 'mobile.tap_on_element',
  double_tap: 'mobile.double_tap_on_element',
  long_press: 'mobile.tap_on_element_and_hold',
  tap_and_hold: 'mobile.tap_on_element_and_hold',
  input: 'mobile.input_value',
  fill: 'mobile.input_value',
  send_keys: 'mobile.input_value',
  type: 'mobile.type_text',
  swipe_up: 'mobile.swipe_up_on_element',
  swipe_down: 'mobile.swipe_down_on_element',
  swipe_left: 'mobile.swipe_left_on_element',
  swipe_right: 'mobile.swipe_right_on_element',
  back: 'mobile.press_back_button',
  hide_keyboard: 'mobile.hide_keyboard',
  tap_at_point: 'mobile.tap_at_point',
  open_app: 'mobile.open_app',
  close_app: 'mobile.close_app',
};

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

  constructor(
    pages: readonly PageElements[],
    /** The page path of the component that takes elements no page could. */
    readonly commonPath = COMMON_COMPONENT_PATH,
  ) {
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
    const pagePath = recorded.page && this.pages.has(recorded.page) ? recorded.page : this.commonPath;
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
      ...(recorded.os && recorded.os !== 'all' ? { os: recorded.os } : {}),
    };
    this.added.set(pagePath, [...(this.added.get(pagePath) ?? []), element]);
    return `${pagePath} > ${name}`;
  }
}

/** A catalog step of the values listed in the event (elements given as objects). */
function stepOfValues(key: string, action: string, event: Record<string, unknown>, placer: ElementPlacer): Step {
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

const elementOf = (event: Record<string, unknown>, action: string, placer: ElementPlacer) => () => {
  const found = readElement(event.element);
  if (!found) throw new RecordedEventError(`The recorded "${action}" has no element.`);
  return placer.place(found);
};

/** The mobile step for one action of the mobile recorder. */
function mobileStepOfEvent(event: Record<string, unknown>, placer: ElementPlacer): Step {
  const action = text(event.action ?? event.type);
  const key = MOBILE_ACTIONS[action] ?? (action.startsWith('mobile.') ? action : `mobile.${action}`);
  const element = elementOf(event, action, placer);
  switch (key) {
    case 'mobile.tap_on_element':
    case 'mobile.double_tap_on_element':
    case 'mobile.swipe_up_on_element':
    case 'mobile.swipe_down_on_element':
    case 'mobile.swipe_left_on_element':
    case 'mobile.swipe_right_on_element':
      return buildStep(key, [element()]);
    case 'mobile.tap_on_element_and_hold':
      return buildStep(key, [element(), text(event.duration ?? 1000)]);
    case 'mobile.input_value':
      return buildStep(key, [text(event.value), element()]);
    case 'mobile.type_text':
      return buildStep(key, [text(event.value)]);
    case 'mobile.tap_at_point':
      return buildStep(key, [text(event.x ?? 0), text(event.y ?? 0)]);
    default:
      return stepOfValues(key, action, event, placer);
  }
}

/** The step for one recorded action, with its elements placed by `placer`. */
export function stepOfEvent(event: Record<string, unknown>, placer: ElementPlacer, kind: RecordingKind = 'web'): Step {
  if (kind === 'mobile') return mobileStepOfEvent(event, placer);
  const action = text(event.action ?? event.type);
  const key = ACTIONS[action] ?? action;
  const element = elementOf(event, action, placer);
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
    default:
      // Any other catalog syntax: its values in order, elements given as objects.
      return stepOfValues(key, action, event, placer);
  }
}
