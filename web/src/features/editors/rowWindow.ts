// Which rows of a long list of rows of varying height to draw: the ones in view of the list's
// scrolling box and a margin either side. Heights are measured as rows are drawn and kept by
// item, so an item drawn once keeps its place; the others are taken at the measured average.
import { useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';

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
  offsets: Float64Array;
  first: number;
  last: number;
}

/**
 * The rows of `items` to draw. `initialHeight` is the height of the view assumed where nothing
 * can be measured (the first paint, a document without layout).
 */
export function useRowWindow<T extends object>(
  items: readonly T[],
  { estimate = 30, margin = 400, initialHeight = 900 } = {},
): RowWindow {
  const list = useRef<HTMLOListElement>(null);
  const heights = useRef(new WeakMap<T, number>());
  const measuredTotal = useRef({ sum: 0, count: 0 });
  const [measures, setMeasures] = useState(0);
  const [band, setBand] = useState({ top: 0, height: initialHeight });
  // Drawing again after a measure can move what was measured (a scroll bar comes and goes, a
  // row lands on another half pixel): a few passes a frame settle the rows, more would loop.
  const passes = useRef(0);
  const mayDrawAgain = () => {
    if (passes.current === 0) requestAnimationFrame(() => (passes.current = 0));
    passes.current += 1;
    return passes.current <= 4;
  };

  const offsets = useMemo(() => {
    const { sum, count } = measuredTotal.current;
    const average = count > 0 ? sum / count : estimate;
    return rowOffsets(items.length, (i) => heights.current.get(items[i]) ?? average);
    // `measures` counts new heights in the map.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [items, measures, estimate]);

  // The band of the list in view: from the box's scroll position and the list's place in it.
  const follow = useRef(() => {});
  follow.current = () => {
    const element = list.current;
    const box = element && scrollingBox(element);
    if (!element || !box) return;
    const top = box.scrollTop - (element.getBoundingClientRect().top - box.getBoundingClientRect().top + box.scrollTop);
    const height = box.clientHeight || initialHeight;
    const moved = (band: { top: number; height: number }) =>
      Math.abs(band.top - top) >= 1 || Math.abs(band.height - height) >= 1;
    setBand((band) => (moved(band) && mayDrawAgain() ? { top, height } : band));
  };

  useLayoutEffect(() => {
    const element = list.current;
    const box = element && scrollingBox(element);
    if (!element || !box) return;
    const onScroll = () => follow.current();
    box.addEventListener('scroll', onScroll, { passive: true });
    // A new width wraps rows differently: every height is measured again.
    let width = element.clientWidth;
    const observer =
      typeof ResizeObserver === 'undefined'
        ? undefined
        : new ResizeObserver(() => {
            if (element.clientWidth !== width) {
              width = element.clientWidth;
              heights.current = new WeakMap();
              measuredTotal.current = { sum: 0, count: 0 };
              setMeasures((m) => m + 1);
            }
            follow.current();
          });
    observer?.observe(element);
    observer?.observe(box);
    return () => {
      box.removeEventListener('scroll', onScroll);
      observer?.disconnect();
    };
  }, []);

  // After every drawing: the drawn rows' heights, and the band (content above may have moved).
  // It runs after each drawing on purpose; it sets state only when a height is new.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useLayoutEffect(() => {
    const element = list.current;
    if (!element) return;
    let changed = false;
    for (const row of Array.from(element.children) as HTMLElement[]) {
      const item = items[Number(row.dataset.index)];
      const height = row.getBoundingClientRect().height;
      const before = heights.current.get(item);
      if (!item || height <= 0 || (before !== undefined && Math.abs(before - height) < 0.5)) continue;
      const total = measuredTotal.current;
      if (before === undefined) total.count += 1;
      total.sum += height - (before ?? 0);
      heights.current.set(item, height);
      changed = true;
    }
    if (changed && mayDrawAgain()) setMeasures((m) => m + 1);
    follow.current();
  });

  const { first, last } = rowsInBand(offsets, band.top - margin, band.top + band.height + margin);
  return { list, offsets, first, last };
}
