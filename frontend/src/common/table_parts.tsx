import type { ReactNode, Ref } from "react";
import type { Column } from "./VirtualTable";

// The parts both tables draw alike: the header that stays put over the rows, the cells of a row,
// and the one full-width row that stands in for the rows (loading, nothing found).

export function TableHeader<T>({ columns, template, ref }: { columns: readonly Column<T>[]; template: string; ref?: Ref<HTMLDivElement> }) {
  return (
    <div ref={ref} role="rowgroup" className="sticky top-0 z-10 bg-card">
      <div role="row" className="grid items-center text-left text-[11px] font-black tracking-widest text-muted-foreground" style={{ gridTemplateColumns: template }}>
        {columns.map((c, i) => (
          <div key={i} role="columnheader" className={"py-3 " + (c.className ?? "")}>
            {c.label}
          </div>
        ))}
      </div>
    </div>
  );
}

export function row_cells<T>(columns: readonly Column<T>[], row: T): ReactNode {
  return columns.map((c, i) => (
    <div key={i} role="cell" className={"min-w-0 " + (c.className ?? "")}>
      {c.cell(row)}
    </div>
  ));
}

export function PlaceholderRow({ children }: { children: ReactNode }) {
  return (
    <div role="row" className="border-t border-border text-sm">
      <div role="cell">{children}</div>
    </div>
  );
}

