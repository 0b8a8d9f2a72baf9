import { useCallback, useEffect, useRef, useState } from "react";

// A long list read a window at a time: the native side answers `limit` rows from `offset`, and
// the number of rows when `count` is asked for.
export interface ListPage<T> {
  total: number | null;
  rows: T[];
}
export type PageFetch<T> = (offset: number, limit: number, count: boolean) => Promise<ListPage<T>>;

export const PAGE_ROWS = 100;
// Pages kept beyond those in view; the farthest go first.
const KEPT_PAGES = 24;

export interface ListWindow<T> {
  // The number of rows of the whole list; null until the first page came.
  total: number | null;
  rowAt: (index: number) => T | undefined;
  // Asks for the rows from `first` to `last` (those in view).
  want: (first: number, last: number) => void;
  // Changes whenever rows arrive.
  version: number;
  // Starts again from the first page (which also brings the count).
  restart: () => void;
  // Starts again from a first page the caller fetched, with its count.
  prime: (page: ListPage<T>) => void;
}

// Holds only the pages around what is shown. `fetch` changing (another search) starts again
// unless `manual`; answers of an earlier start are dropped.
export function useListWindow<T>(fetch: PageFetch<T>, onFirstError: (err: unknown) => void, manual = false): ListWindow<T> {
  const pages = useRef(new Map<number, T[]>());
  const asked = useRef(new Set<number>());
  const start = useRef(0);
  const [total, setTotal] = useState<number | null>(null);
  const [version, setVersion] = useState(0);
  const errorRef = useRef(onFirstError);
  errorRef.current = onFirstError;

  const prime = useCallback((page: ListPage<T>) => {
    ++start.current;
    pages.current = new Map([[0, page.rows]]);
    asked.current = new Set();
    setTotal(page.total ?? page.rows.length);
    setVersion((v) => v + 1);
  }, []);

  const restart = useCallback(() => {
    const mine = ++start.current;
    asked.current = new Set([0]);
    fetch(0, PAGE_ROWS, true)
      .then((page) => {
        if (start.current !== mine) return;
        prime(page);
      })
      .catch((err) => {
        if (start.current === mine) errorRef.current(err);
      });
  }, [fetch, prime]);

  useEffect(() => {
    if (!manual) restart();
  }, [restart, manual]);

  const want = useCallback(
    (first: number, last: number) => {
      const mine = start.current;
      const from = Math.floor(Math.max(first, 0) / PAGE_ROWS);
      const to = Math.floor(Math.max(last, 0) / PAGE_ROWS);
      for (let p = from; p <= to; p++) {
        if (pages.current.has(p) || asked.current.has(p)) continue;
        asked.current.add(p);
        fetch(p * PAGE_ROWS, PAGE_ROWS, false)
          .then((page) => {
            if (start.current !== mine) return;
            pages.current.set(p, page.rows);
            // Only the pages nearest the view stay.
            if (pages.current.size > KEPT_PAGES) {
              const far = [...pages.current.keys()].filter((k) => k < from || k > to).sort((a, b) => Math.abs(b - from) - Math.abs(a - from));
              for (const k of far.slice(0, pages.current.size - KEPT_PAGES)) pages.current.delete(k);
            }
            setVersion((v) => v + 1);
          })
          .catch((err) => console.error("Liste alınamadı:", err))
          .finally(() => {
            if (start.current === mine) asked.current.delete(p);
          });
      }
    },
    [fetch],
  );

  const rowAt = useCallback((index: number) => pages.current.get(Math.floor(index / PAGE_ROWS))?.[index % PAGE_ROWS], []);

  return { total, rowAt, want, version, restart, prime };
}
