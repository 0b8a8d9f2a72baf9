import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PagedTable } from "./PagedTable";
import type { Column } from "./VirtualTable";

afterEach(cleanup);

interface Row {
  n: number;
}
const columns: Column<Row>[] = [{ label: "No", width: "1fr", cell: (r) => `satır ${r.n}` }];
const key = (r: Row) => String(r.n);

function table(count: number, rowAt: (i: number) => Row | undefined, want = vi.fn()) {
  render(<PagedTable count={count} rowAt={rowAt} want={want} version={0} rowKey={key} columns={columns} label="Liste" rowHeight={45} rowTestId="row" />);
  return { want, scroller: screen.getByRole("table", { name: "Liste" }) };
}

const shown = () => screen.queryAllByTestId("row").map((r) => r.textContent);

describe("a table of a long list fetched a window at a time", () => {
  it.each([
    // rows, where the view is scrolled to (a share of the way), the first and last rows drawn
    [1_000, 0, "satır 0", "satır 20"],
    [1_000, 1, "satır 980", "satır 999"],
    [1_000_000, 0, "satır 0", "satır 20"],
    [1_000_000, 0.5, "satır 499988", "satır 500012"],
    [1_000_000, 1, "satır 999980", "satır 999999"],
  ])("of %i rows scrolled %d of the way draws the rows in view, the last one reachable", (count, share, first, last) => {
    const { want, scroller } = table(count, (i) => ({ n: i }));
    // jsdom lays nothing out: the scroller counts as 720 px high, the header as nothing.
    const body = scroller.querySelector("[role=rowgroup] + [role=rowgroup] > div") as HTMLElement;
    const height = parseFloat(body.style.height);
    expect(height).toBe(Math.min(count * 45, 8_000_000));
    fireEvent.scroll(scroller, { target: { scrollTop: share * (height - 720) } });
    const rows = shown();
    expect(rows[0]).toBe(first);
    expect(rows.at(-1)).toBe(last);
    expect(rows.length).toBeLessThan(30);
    const [from, to] = want.mock.lastCall as [number, number];
    expect(from).toBeLessThanOrEqual(Number(first.split(" ")[1]));
    expect(to).toBeGreaterThanOrEqual(Number(last.split(" ")[1]));
  });

  it("draws a waiting row for a row not fetched yet", () => {
    table(500, (i) => (i < 3 ? { n: i } : undefined));
    expect(shown()).toEqual(["satır 0", "satır 1", "satır 2"]);
    expect(screen.getAllByRole("row", { busy: true }).length).toBeGreaterThan(10);
  });
});
