import { cleanup, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { keep_unchanged } from "./keep_unchanged";
import { VirtualList } from "./VirtualList";
import { VirtualTable, type Column } from "./VirtualTable";

afterEach(cleanup);

interface Row {
  id: string;
  name: string;
}

const rows = (n: number): Row[] => Array.from({ length: n }, (_, i) => ({ id: "R" + i, name: "Ürün " + i }));

function table(drawn: (id: string) => void, placeholder?: string) {
  const columns: Column<Row>[] = [
    {
      label: "Ad",
      width: "1fr",
      cell: (r) => {
        drawn(r.id);
        return r.name;
      },
    },
  ];
  return { columns, element: (cols: Column<Row>[], l: Row[]) => <VirtualTable rows={l} rowKey={(r) => r.id} columns={cols} label="Liste" estimateRowHeight={48} rowTestId="row" placeholder={placeholder} /> };
}

describe("VirtualTable", () => {
  it("draws the first rows of a long list, not all of them, under its header", () => {
    const drawn = vi.fn();
    const t = table(drawn);
    render(t.element(t.columns, rows(10_000)));
    const shown = screen.getAllByTestId("row");
    expect(shown.length).toBeGreaterThan(5);
    expect(shown.length).toBeLessThan(60);
    expect(shown[0].textContent).toBe("Ürün 0");
    expect(screen.getByRole("columnheader").textContent).toBe("Ad");
    expect(screen.getByRole("table", { name: "Liste" })).toBeTruthy();
  });

  it("draws again only the rows whose record changed when the list is read again", () => {
    const drawn = vi.fn();
    const first = rows(5);
    const t = table(drawn);
    const view = render(t.element(t.columns, first));
    drawn.mockClear();
    const reread = keep_unchanged(first, [...rows(5).slice(0, 4), { id: "R4", name: "Simit" }]);
    view.rerender(t.element(t.columns, reread));
    expect(drawn.mock.calls.map((c) => c[0])).toEqual(["R4"]);
    expect(screen.getAllByTestId("row")[4].textContent).toBe("Simit");
  });

  it("shows the placeholder in place of the rows", () => {
    const t = table(() => {}, "Eşleşen ürün bulunamadı.");
    render(t.element(t.columns, rows(3)));
    expect(screen.queryAllByTestId("row")).toHaveLength(0);
    expect(screen.getByText("Eşleşen ürün bulunamadı.")).toBeTruthy();
  });
});

describe("VirtualList with groups", () => {
  it("puts each group's entries inside a region named after it", () => {
    const entries = ["a1", "a2", "b1"];
    render(
      <VirtualList
        entries={entries}
        entryKey={(e) => e}
        renderEntry={(e) => <span>{e}</span>}
        estimateSize={40}
        label="Kampanyalar"
        groups={[
          { label: "Aktif", count: 2 },
          { label: "Pasif", count: 1 },
        ]}
      />,
    );
    expect(within(screen.getByRole("region", { name: "Aktif" })).getAllByText(/^a/)).toHaveLength(2);
    expect(within(screen.getByRole("region", { name: "Pasif" })).getByText("b1")).toBeTruthy();
  });
});
