import { useCallback, useMemo, type ReactNode } from "react";
import { PlaceholderRow, row_cells, TableHeader } from "./table_parts";
import { VirtualList, type EntryAttributes } from "./VirtualList";

export interface Column<T> {
  label: ReactNode;
  // The column's track in the row grid, e.g. "minmax(0, 2fr)" or "9rem".
  width: string;
  // Of the header cell and of every cell of the column.
  className?: string;
  cell: (row: T) => ReactNode;
}

export interface VirtualTableProps<T> {
  rows: readonly T[];
  rowKey: (row: T) => string;
  // Keep the array stable (useMemo): a new one draws every row again.
  columns: readonly Column<T>[];
  label: string;
  estimateRowHeight: number;
  rowTestId?: string;
  onRowClick?: (row: T) => void;
  rowClassName?: string;
  // One full-width row in place of the rows (loading, nothing found).
  placeholder?: ReactNode;
}

// A table that draws only the rows in view, under a header that stays put. Rows are grids on one
// column template, so the columns line up without a table layout over all rows.
export function VirtualTable<T>({ rows, rowKey, columns, label, estimateRowHeight, rowTestId, onRowClick, rowClassName = "", placeholder }: VirtualTableProps<T>) {
  const template = useMemo(() => columns.map((c) => c.width).join(" "), [columns]);
  const header = <TableHeader columns={columns} template={template} />;
  const renderRow = useCallback((row: T) => row_cells(columns, row), [columns]);
  const attributes = useCallback(
    (row: T): EntryAttributes => ({
      role: "row",
      "data-testid": rowTestId,
      className: "grid items-center border-t border-border text-sm " + rowClassName,
      style: { gridTemplateColumns: template },
      onClick: onRowClick && (() => onRowClick(row)),
    }),
    [rowTestId, rowClassName, template, onRowClick],
  );
  const filler = placeholder === undefined ? undefined : <PlaceholderRow>{placeholder}</PlaceholderRow>;
  return (
    <VirtualList
      entries={rows}
      entryKey={rowKey}
      renderEntry={renderRow}
      entryAttributes={attributes}
      estimateSize={estimateRowHeight}
      label={label}
      role="table"
      header={header}
      placeholder={filler}
    />
  );
}
