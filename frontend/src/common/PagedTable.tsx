import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { PlaceholderRow, row_cells, TableHeader } from "./table_parts";
import { UNLAID_RECT } from "./VirtualList";
import type { Column } from "./VirtualTable";

// The tallest body the table gives its scroller. Browsers lay out no element much taller than
// 33 million pixels; past this height the scroll position is spread over the rows instead, so
// that a million rows stay reachable to the last.
const MAX_BODY_PX = 8_000_000;
const OVERSCAN = 4;

export interface PagedTableProps<T> {
  count: number;
  // The row at an index, or undefined while it is being fetched.
  rowAt: (index: number) => T | undefined;
  // Told the rows in view whenever they change.
  want: (first: number, last: number) => void;
  // Changes when rows arrive.
  version: number;
  rowKey: (row: T) => string;
  columns: readonly Column<T>[];
  label: string;
  rowHeight: number;
  rowTestId?: string;
  rowClassName?: string;
  placeholder?: ReactNode;
}

interface RowProps<T> {
  row: T;
  top: number;
  height: number;
  columns: readonly Column<T>[];
  template: string;
  testId?: string;
  className: string;
}

function RowView<T>({ row, top, height, columns, template, testId, className }: RowProps<T>) {
  return (
    <div
      role="row"
      data-testid={testId}
      className={"absolute left-0 top-0 w-full grid items-center border-t border-border text-sm " + className}
      style={{ gridTemplateColumns: template, height, transform: `translateY(${top}px)` }}
    >
      {row_cells(columns, row)}
    </div>
  );
}
const Row = memo(RowView) as typeof RowView;

// A table of a long list of which only the rows in view exist, fetched as they come into view
// (common/use_list_window.ts). Rows have one fixed height.
export function PagedTable<T>({ count, rowAt, want, version, rowKey, columns, label, rowHeight, rowTestId, rowClassName = "", placeholder }: PagedTableProps<T>) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const headerRef = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewport, setViewport] = useState(UNLAID_RECT.height);
  const [headerHeight, setHeaderHeight] = useState(0);
  const template = useMemo(() => columns.map((c) => c.width).join(" "), [columns]);

  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    const measure = () => {
      setViewport(el.clientHeight > 0 ? el.clientHeight : UNLAID_RECT.height);
      setHeaderHeight(headerRef.current?.offsetHeight ?? 0);
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const shown = placeholder === undefined ? count : 0;
  const body = Math.min(shown * rowHeight, MAX_BODY_PX);
  const inView = Math.max((viewport - headerHeight) / rowHeight, 1);
  const maxScroll = Math.max(body + headerHeight - viewport, 0);
  // The row at the top of the view, with its fraction: the scroll position spread evenly over
  // the rows (one row a row height while the body is not cut).
  const top = maxScroll > 0 ? (Math.min(scrollTop, maxScroll) / maxScroll) * Math.max(shown - inView, 0) : 0;
  const first = Math.max(Math.floor(top) - OVERSCAN, 0);
  const last = Math.min(Math.ceil(top + inView) + OVERSCAN, shown - 1);

  // Again when rows arrive: a new start may have dropped the pages in view.
  useEffect(() => {
    if (last >= first) want(first, last);
  }, [first, last, want, version]);

  const rows: ReactNode[] = [];
  for (let i = first; i <= last; i++) {
    const y = Math.min(scrollTop, maxScroll) + (i - top) * rowHeight;
    const row = rowAt(i);
    rows.push(
      row === undefined ? (
        <div key={"wait-" + i} role="row" aria-busy="true" className="absolute left-0 top-0 w-full border-t border-border" style={{ height: rowHeight, transform: `translateY(${y}px)` }}>
          <div role="cell" className="mx-4 my-4 h-3 rounded bg-secondary" />
        </div>
      ) : (
        <Row key={rowKey(row)} row={row} top={y} height={rowHeight} columns={columns} template={template} testId={rowTestId} className={rowClassName} />
      ),
    );
  }

  return (
    <div
      ref={scrollRef}
      role="table"
      aria-label={label}
      aria-rowcount={shown}
      data-version={version}
      tabIndex={0}
      className="relative grow basis-0 min-h-0 overflow-auto outline-none"
      onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}
    >
      <TableHeader ref={headerRef} columns={columns} template={template} />
      <div role="rowgroup">
        {placeholder !== undefined ? (
          <PlaceholderRow>{placeholder}</PlaceholderRow>
        ) : (
          <div className="relative w-full overflow-hidden" style={{ height: body }}>
            {rows}
          </div>
        )}
      </div>
    </div>
  );
}
