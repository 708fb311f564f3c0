// Which rows of a long list of rows of varying height to draw: the ones in view of the list's
// scrolling box and a margin either side. Heights are measured as rows are drawn and kept by
// item, so an item drawn once keeps its place; the others are taken at the measured average.
// Where the rows stand is written onto them directly: a height that changes moves the rows below
// it without drawing any of them again, and the list draws again only when other rows come into
// view.
import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from 'react';

/** Where each row starts, with the end of the last one at the end (length `count + 1`). */
export function rowOffsets(count: number, heightOf: (index: number) => number): Float64Array {
  const offsets = new Float64Array(count + 1);
  for (let i = 0; i < count; i += 1) offsets[i + 1] = offsets[i] + heightOf(i);
  return offsets;
}

/** The rows [first, last) that meet the band [top, bottom) of the list. */
export function rowsInBand(offsets: Float64Array, top: number, bottom: number): { first: number; last: number } {
  const count = offsets.length - 1;
  // The first row ending below `top`, then the first row starting at or below `bottom`.
  const search = (test: (index: number) => boolean) => {
    let low = 0;
    let high = count;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (test(middle)) high = middle;
      else low = middle + 1;
    }
    return low;
  };
  const first = search((i) => offsets[i + 1] > top);
  const last = search((i) => offsets[i] >= bottom);
  return { first, last: Math.max(first, last) };
}

/** The nearest box around `element` that scrolls, if any. */
function scrollingBox(element: HTMLElement): HTMLElement | null {
  for (let box = element.parentElement; box; box = box.parentElement) {
    const { overflowY } = getComputedStyle(box);
    if (overflowY === 'auto' || overflowY === 'scroll') return box;
  }
  return null;
}

export interface RowWindow {
  /** The list holding the rows; each drawn row is a child with `data-index`. */
  list: RefObject<HTMLOListElement>;
  first: number;
  last: number;
  /** Where the row at `index` starts: for the style a row is first drawn with. */
  topOf(index: number): number;
  /** The height of all rows: for the style the list is first drawn with. */
  height(): number;
}

interface Range {
  first: number;
  last: number;
}

/**
 * The rows of `items` to draw. `initialHeight` is the height of the view assumed where nothing
 * can be measured (the first paint, a document without layout). Heights are kept by `keyOf` an
 * item: items of the same key are taken to be as high until they are measured.
 */
export function useRowWindow<T extends object>(
  items: readonly T[],
  {
    estimate = 30,
    margin = 400,
    initialHeight = 900,
    keyOf = (item: T): object => item,
  }: { estimate?: number; margin?: number; initialHeight?: number; keyOf?: (item: T) => object } = {},
): RowWindow {
  const list = useRef<HTMLOListElement>(null);
  const heights = useRef(new WeakMap<object, number>());
  const key = useRef(keyOf);
  key.current = keyOf;
  const measuredTotal = useRef({ sum: 0, count: 0 });
  // The offsets of `placed.items` at the heights known when they were worked out.
  const placed = useRef<{ items: readonly T[] | null; offsets: Float64Array }>({
    items: null,
    offsets: new Float64Array(1),
  });
  const current = useRef(items);
  current.current = items;

  const offsets = useCallback(() => {
    const now = current.current;
    if (placed.current.items !== now) {
      const { sum, count } = measuredTotal.current;
      const average = count > 0 ? sum / count : estimate;
      const heightOf = (i: number) => heights.current.get(key.current(now[i])) ?? average;
      placed.current = { items: now, offsets: rowOffsets(now.length, heightOf) };
    }
    return placed.current.offsets;
  }, [estimate]);
  const forgetOffsets = () => (placed.current = { ...placed.current, items: null });

  const [range, setRange] = useState<Range>(() => rowsInBand(offsets(), -2 * margin, initialHeight + 2 * margin));
  // Drawing again after a measure can move what was measured (a scroll bar comes and goes, a
  // row lands on another half pixel): a few passes a frame settle the rows, more would loop.
  const passes = useRef(0);
  const mayDrawAgain = () => {
    if (passes.current === 0) requestAnimationFrame(() => (passes.current = 0));
    passes.current += 1;
    return passes.current <= 4;
  };

  // The box the list scrolls in, found once the list is in the page.
  const box = useRef<HTMLElement | null>(null);

  // The band of the list in view: from the list's place in its scrolling box.
  const band = () => {
    const element = list.current;
    if (!element || !box.current) return null;
    const top = box.current.getBoundingClientRect().top - element.getBoundingClientRect().top;
    return { top, height: box.current.clientHeight || initialHeight };
  };

  // The rows that meet the band and a margin either side are drawn. Once some of them are not,
  // the rows within twice the margin are: a few steps of scrolling draw nothing new. While the
  // rows in view are drawn, the margin is drawn after the frame is painted, outside the input
  // that moved the view.
  const wanted = useRef(range);
  const later = useRef<number>();
  const follow = (seen: { top: number; height: number } | null, now = false) => {
    if (!seen) return;
    const at = offsets();
    const drawn = (band: Range) => band.first >= wanted.current.first && band.last <= wanted.current.last;
    if (drawn(rowsInBand(at, seen.top - margin, seen.top + seen.height + margin))) return;
    if (!now && drawn(rowsInBand(at, seen.top, seen.top + seen.height))) {
      later.current ??= requestAnimationFrame(() =>
        setTimeout(() => {
          later.current = undefined;
          latest.current(false, true);
        }),
      );
      return;
    }
    if (!mayDrawAgain()) return;
    wanted.current = rowsInBand(at, seen.top - 2 * margin, seen.top + seen.height + 2 * margin);
    setRange(wanted.current);
  };

  // The drawn rows' heights: a new one moves the rows after it.
  const measure = () => {
    const element = list.current;
    if (!element) return;
    const now = current.current;
    for (const row of Array.from(element.children) as HTMLElement[]) {
      const item = now[Number(row.dataset.index)];
      const height = row.getBoundingClientRect().height;
      if (!item || height <= 0) continue;
      const before = heights.current.get(key.current(item));
      if (before !== undefined && Math.abs(before - height) < 0.5) continue;
      const total = measuredTotal.current;
      if (before === undefined) total.count += 1;
      total.sum += height - (before ?? 0);
      heights.current.set(key.current(item), height);
      forgetOffsets();
    }
  };

  // Every drawn row where its offset puts it, and the list as high as all rows.
  const place = () => {
    const element = list.current;
    if (!element) return;
    const at = offsets();
    const height = `${at[at.length - 1]}px`;
    if (element.style.height !== height) element.style.height = height;
    for (const row of Array.from(element.children) as HTMLElement[]) {
      const index = Number(row.dataset.index);
      if (!(index < at.length - 1)) continue;
      const top = `${at[index]}px`;
      if (row.style.top !== top) row.style.top = top;
    }
  };

  // Everything is read before anything is written: one layout.
  const update = (remeasure: boolean, drawMargin = false) => {
    if (remeasure) measure();
    const seen = band();
    place();
    follow(seen, drawMargin);
  };
  const latest = useRef(update);
  latest.current = update;

  useLayoutEffect(() => {
    const element = list.current;
    box.current = element && scrollingBox(element);
    const scroller = box.current;
    if (!element || !scroller) return;
    const onScroll = () => latest.current(false);
    scroller.addEventListener('scroll', onScroll, { passive: true });
    // A new width wraps rows differently: every height is measured again.
    let width = element.clientWidth;
    const observer =
      typeof ResizeObserver === 'undefined'
        ? undefined
        : new ResizeObserver(() => {
            const widthChanged = element.clientWidth !== width;
            if (widthChanged) {
              width = element.clientWidth;
              heights.current = new WeakMap();
              measuredTotal.current = { sum: 0, count: 0 };
              forgetOffsets();
            }
            latest.current(widthChanged);
          });
    observer?.observe(element);
    observer?.observe(scroller);
    return () => {
      scroller.removeEventListener('scroll', onScroll);
      observer?.disconnect();
      if (later.current !== undefined) cancelAnimationFrame(later.current);
    };
  }, []);

  // After every drawing: the drawn rows measured and placed, and the rows in view followed
  // (content above the list may have moved). Only rows coming into view draw the list again.
  useLayoutEffect(() => update(true));

  const last = Math.min(range.last, items.length);
  return {
    list,
    first: Math.min(range.first, last),
    last,
    topOf: (index) => offsets()[index] ?? 0,
    height: () => offsets()[items.length],
  };
}
