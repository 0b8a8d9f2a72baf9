import { describe, expect, it } from "vitest";
import type { Customer, Product } from "../common/records";
import { filter_products, find_customers, grid_columns, positions_by_id, row_items, with_favorite } from "./catalogue";

const p = (id: string, over: Partial<Product> = {}): Product => ({
  id,
  name: id,
  unit: "Adet",
  purchase_price: 1,
  sale_price: 1,
  tax_rate: 20,
  stock_quantity: 1,
  min_stock_level: 0,
  is_favorite: false,
  is_active: true,
  synced: false,
  updated_at: "",
  category_id: null,
  ...over,
});

const list = [p("A", { category_id: "C1" }), p("B", { is_favorite: true }), p("C", { category_id: "C1", is_favorite: true }), p("D")];

describe("the grid's products", () => {
  it.each([
    [{ kind: "all" } as const, ["A", "B", "C", "D"]],
    [{ kind: "fav" } as const, ["B", "C"]],
    [{ kind: "category", id: "C1" } as const, ["A", "C"]],
    [{ kind: "category", id: "none" } as const, []],
  ])("filter %j keeps %j in the list's order", (filter, ids) => {
    expect(filter_products(list, filter).map((x) => x.id)).toEqual(ids);
  });

  it.each([
    [0, 4],
    [200, 2],
    [480, 3],
    [640, 4],
    [5000, 6],
  ])("a grid %i px wide has %i columns", (width, columns) => {
    expect(grid_columns(width)).toBe(columns);
  });

  it("cuts rows of the column count, the last one short", () => {
    expect([0, 1].map((r) => row_items(list, r, 3).map((x) => x.id))).toEqual([["A", "B", "C"], ["D"]]);
  });

  it("changes one favourite flag and keeps every other record as it was", () => {
    const positions = positions_by_id(list);
    const next = with_favorite(list, positions, "D", true);
    expect(next.map((x) => x.is_favorite)).toEqual([false, true, true, true]);
    expect(next.filter((x, i) => x === list[i]).map((x) => x.id)).toEqual(["A", "B", "C"]);
    expect(list[3].is_favorite).toBe(false);
    expect(with_favorite(list, positions, "Z", true)).toBe(list);
  });
});

describe("the customer search", () => {
  const c = (id: string, name: string, tax_id: string | null): Customer => ({ id, branch_id: "main", kind: "INDIVIDUAL", name, tax_id, balance: 0, risk_limit: 0 });
  const customers = [c("1", "İsmail Işık", "11111111110"), c("2", "Ayşe Yılmaz", null), c("3", "IŞIK TİCARET", "4440001112")];

  it.each([
    ["", ["1", "2", "3"]],
    ["   ", ["1", "2", "3"]],
    ["ismail", ["1"]],
    ["ışık", ["1", "3"]],
    ["YILMAZ", ["2"]],
    ["444000", ["3"]],
    ["1111", ["1"]],
    ["mehmet", []],
  ])("%j finds %j", (text, ids) => {
    expect(find_customers(customers, text).map((x) => x.id)).toEqual(ids);
  });
});
