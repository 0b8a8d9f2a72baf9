import { defaultRangeExtractor, measureElement, observeElementRect, useVirtualizer, type Range, type Rect, type Virtualizer } from "@tanstack/react-virtual";
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type HTMLAttributes, type ReactNode } from "react";

// Lists that draw only the entries in view. The list is its own scroller and fills the space its
// parent gives it (a flex column); entries are measured once drawn, so they may differ in height.

// A scroller that has not been laid out (a page without layout, a panel not shown yet) reports no
// size. Until it reports one it counts as this size, so that the first entries are there at once.
export const UNLAID_RECT: Rect = { width: 1024, height: 720 };

type ListVirtualizer = Virtualizer<HTMLDivElement, Element>;

function observe_laid_out_rect(instance: ListVirtualizer, cb: (rect: Rect) => void) {
  let laidOut = false;
  return observeElementRect(instance, (rect) => {
    if (rect.width > 0 && rect.height > 0) laidOut = true;
    cb(laidOut ? rect : UNLAID_RECT);
  });
}

// An entry without layout keeps its estimate instead of collapsing to nothing.
function measure_laid_out(el: Element, entry: ResizeObserverEntry | undefined, instance: ListVirtualizer) {
  const size = measureElement(el, entry, instance);
  return size > 0 ? size : instance.options.estimateSize(instance.indexFromElement(el));
}

// A labelled stretch of consecutive entries, drawn inside its own region element.
export interface ListGroup {
  label: string;
  count: number;
}

export type EntryAttributes = HTMLAttributes<HTMLDivElement> & { "data-testid"?: string };

export interface VirtualListProps<E> {
  entries: readonly E[];
  entryKey: (entry: E) => string;
  // Called again only for entries that are new objects or when this function changes.
  renderEntry: (entry: E) => ReactNode;
  entryAttributes?: (entry: E, index: number) => EntryAttributes;
  estimateSize: number;
  // The scroller's accessible name.
  label: string;
  role?: string;
  id?: string;
  // The entry the keys move to (a listbox's active option): always drawn, and scrolled into view
  // when it changes. -1 for none.
  activeIndex?: number;
  // Stays at the top of the scroller above the entries.
  header?: ReactNode;
  // Drawn in place of the entries (loading, nothing found).
  placeholder?: ReactNode;
  groups?: readonly ListGroup[];
  className?: string;
  overscan?: number;
}

interface EntryProps<E> {
  entry: E;
  index: number;
  entryKey: string;
  offset: number;
  render: (entry: E) => ReactNode;
  attributes?: (entry: E, index: number) => EntryAttributes;
  measure: (el: Element | null) => void;
}

function EntryView<E>({ entry, index, entryKey, offset, render, attributes, measure }: EntryProps<E>) {
  const attrs = attributes?.(entry, index) ?? {};
  return (
    <div
      {...attrs}
      ref={measure}
      data-index={index}
      data-key={entryKey}
      className={"absolute left-0 top-0 w-full " + (attrs.className ?? "")}
      style={{ ...attrs.style, transform: `translateY(${offset}px)` }}
    >
      {render(entry)}
    </div>
  );
}

const Entry = memo(EntryView) as typeof EntryView;

export function VirtualList<E>({
  entries,
  entryKey,
  renderEntry,
  entryAttributes,
  estimateSize,
  label,
  role,
  id,
  activeIndex = -1,
  header,
  placeholder,
  groups,
  className = "",
  overscan = 6,
}: VirtualListProps<E>) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const bodyRef = useRef<HTMLDivElement>(null);
  const [margin, setMargin] = useState(0);
  // The entry holding the focus stays drawn while it is scrolled away, so the focus is not lost.
  const focused = useRef<{ index: number; key: string } | null>(null);

  const count = placeholder === undefined ? entries.length : 0;
  const getItemKey = useCallback((i: number) => entryKey(entries[i]), [entries, entryKey]);
  const estimate = useCallback(() => estimateSize, [estimateSize]);
  // Beside those in view: the focused entry and the active one.
  const rangeExtractor = useCallback(
    (range: Range) => {
      const shown = defaultRangeExtractor(range);
      const f = focused.current;
      const kept = [f !== null && f.index < range.count && getItemKey(f.index) === f.key ? f.index : -1, activeIndex];
      for (const i of kept) if (i >= 0 && i < range.count && !shown.includes(i)) shown.push(i);
      return shown.sort((a, b) => a - b);
    },
    [getItemKey, activeIndex],
  );

  const virtualizer = useVirtualizer<HTMLDivElement, Element>({
    count,
    getScrollElement: () => scrollRef.current,
    estimateSize: estimate,
    getItemKey,
    overscan,
    rangeExtractor,
    scrollMargin: margin,
    initialRect: UNLAID_RECT,
    observeElementRect: observe_laid_out_rect,
    measureElement: measure_laid_out,
  });

  // The entries start below the header; their offsets are counted from the scroller's top.
  // Measured after every draw, since any draw may change the header's height; it sets only a
  // new value, so it settles at once.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- no list: the header is not a value this list can name
  useLayoutEffect(() => {
    const top = bodyRef.current?.offsetTop ?? 0;
    if (top !== margin) setMargin(top);
  });

  useEffect(() => {
    if (activeIndex >= 0 && activeIndex < count) virtualizer.scrollToIndex(activeIndex);
  }, [activeIndex, count, virtualizer]);

  const items = virtualizer.getVirtualItems();
  const measure = virtualizer.measureElement;

  const spans = useMemo(() => {
    const out: Array<{ label: string; first: number; last: number }> = [];
    let first = 0;
    for (const g of groups ?? []) {
      out.push({ label: g.label, first, last: first + g.count - 1 });
      first += g.count;
    }
    return out;
  }, [groups]);

  const drawn = (list: typeof items, base: number) =>
    list.map((item) => (
      <Entry
        key={item.key as string}
        entry={entries[item.index]}
        index={item.index}
        entryKey={item.key as string}
        offset={item.start - margin - base}
        render={renderEntry}
        attributes={entryAttributes}
        measure={measure}
      />
    ));

  let body: ReactNode;
  if (placeholder !== undefined) {
    body = placeholder;
  } else if (spans.length === 0) {
    body = (
      <div className="relative w-full" style={{ height: virtualizer.getTotalSize() - margin }}>
        {drawn(items, 0)}
      </div>
    );
  } else {
    const measurements = virtualizer.measurementsCache;
    body = (
      <div className="relative w-full" style={{ height: virtualizer.getTotalSize() - margin }}>
        {spans.map((s) => {
          const start = measurements[s.first]?.start ?? margin;
          const end = measurements[s.last]?.end ?? start;
          const inside = items.filter((i) => i.index >= s.first && i.index <= s.last);
          return (
            <section key={s.label} aria-label={s.label} className="absolute left-0 w-full" style={{ top: start - margin, height: Math.max(end - start, 0) }}>
              {drawn(inside, start - margin)}
            </section>
          );
        })}
      </div>
    );
  }

  return (
    <div
      ref={scrollRef}
      id={id}
      role={role}
      aria-label={label}
      tabIndex={0}
      className={"relative grow basis-0 min-h-0 overflow-auto outline-none " + className}
      onFocus={(e) => {
        const el = (e.target as Element).closest("[data-index]");
        const key = el?.getAttribute("data-key");
        focused.current = el && key != null ? { index: Number(el.getAttribute("data-index")), key } : null;
      }}
      onBlur={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) focused.current = null;
      }}
    >
      {header}
      <div ref={bodyRef} role={role === "table" ? "rowgroup" : undefined}>
        {body}
      </div>
    </div>
  );
}

// The number of card columns for the width the list has; follows the width as it changes.
export function useColumnCount(columnsFor: (width: number) => number): [(el: HTMLDivElement | null) => void, number] {
  const [width, setWidth] = useState(UNLAID_RECT.width);
  const observer = useRef<ResizeObserver | null>(null);
  const ref = useCallback((el: HTMLDivElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (el === null || typeof ResizeObserver === "undefined") return;
    observer.current = new ResizeObserver(() => {
      if (el.clientWidth > 0) setWidth(el.clientWidth);
    });
    observer.current.observe(el);
  }, []);
  return [ref, Math.max(1, columnsFor(width))];
}

// Cards side by side, `columns` to a row.
export function card_rows<T>(items: readonly T[], columns: number): T[][] {
  const rows: T[][] = [];
  for (let i = 0; i < items.length; i += columns) rows.push(items.slice(i, i + columns));
  return rows;
}

interface CardProps<T> {
  item: T;
  render: (item: T) => ReactNode;
}

function CardView<T>({ item, render }: CardProps<T>) {
  return <>{render(item)}</>;
}

const Card = memo(CardView) as typeof CardView;

export interface CardRowProps<T> {
  row: readonly T[];
  columns: number;
  itemKey: (item: T) => string;
  renderCard: (item: T) => ReactNode;
}

// One row of a card list; a card whose record did not change is not drawn again.
export function CardRow<T>({ row, columns, itemKey, renderCard }: CardRowProps<T>) {
  return (
    <div className="grid gap-4 pb-4" style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}>
      {row.map((item) => (
        <Card key={itemKey(item)} item={item} render={renderCard} />
      ))}
    </div>
  );
}

export interface VirtualCardGridProps<T> {
  items: readonly T[];
  itemKey: (item: T) => string;
  renderCard: (item: T) => ReactNode;
  columnsFor: (width: number) => number;
  estimateRowHeight: number;
  label: string;
  // Of the box the list fills.
  className?: string;
}

// A card list virtualised by rows of cards.
export function VirtualCardGrid<T>({ items, itemKey, renderCard, columnsFor, estimateRowHeight, label, className = "" }: VirtualCardGridProps<T>) {
  const [measureRef, columns] = useColumnCount(columnsFor);
  const rows = useMemo(() => card_rows(items, columns), [items, columns]);
  const rowKey = useCallback((row: readonly T[]) => itemKey(row[0]), [itemKey]);
  const renderRow = useCallback((row: readonly T[]) => <CardRow row={row} columns={columns} itemKey={itemKey} renderCard={renderCard} />, [columns, itemKey, renderCard]);
  return (
    <div ref={measureRef} className={"grow basis-0 min-h-0 flex flex-col " + className}>
      <VirtualList entries={rows} entryKey={rowKey} renderEntry={renderRow} estimateSize={estimateRowHeight} label={label} role="region" />
    </div>
  );
}
