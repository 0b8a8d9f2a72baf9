import { beforeEach, describe, expect, it } from "vitest";
import { install_bridge, type TableBridge } from "./test_bridge";
import { load_products, products_of } from "./product_list";
import type { Product } from "./records";

const plain: Product[] = [
  { id: "P1", branch_id: null, barcode: "869", name: "Şeker \"toz\"", category_id: "C1", unit: "Kg", purchase_price: 0.1, sale_price: 12.5, tax_rate: 20, stock_quantity: -3.5, min_stock_level: 5, is_favorite: true, is_active: true, synced: false, updated_at: "2026-01-01T00:00:00+00:00", tare_weight: 0.25 },
  { id: "P2", branch_id: "main", barcode: null, name: "", category_id: null, unit: "Adet", purchase_price: 0, sale_price: 1, tax_rate: 0, stock_quantity: 0, min_stock_level: 0, is_favorite: false, is_active: true, synced: true, updated_at: "", tare_weight: 0 },
];
const keys = Object.keys(plain[0]);
const as_rows = (order: string[]) => ({ keys: order, rows: plain.map((p) => order.map((k) => (p as unknown as Record<string, unknown>)[k])) });

let bridge: TableBridge;
beforeEach(() => {
  bridge = install_bridge();
});

describe("the catalogue read by rows", () => {
  it.each([
    ["the record's key order", keys],
    ["another key order", [...keys].reverse()],
  ])("gives the plain list's records with %s", (_, order) => {
    const made = products_of(as_rows(order));
    expect(made).toEqual(plain);
    // The keys in the answer's order, as a plain list in that order would have them.
    expect(made.map((p) => Object.keys(p))).toEqual(plain.map(() => order));
  });

  it("asks for the rows form and takes a plain list as it is", async () => {
    bridge.answers.set("get_products", () => as_rows(keys));
    expect(await load_products()).toEqual(plain);
    expect(bridge.calls).toEqual([{ cmd: "get_products", args: { form: "rows" } }]);
    bridge.answers.set("get_products", () => plain);
    expect(await load_products()).toBe(plain);
  });
});
