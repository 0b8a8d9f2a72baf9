import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { install_bridge } from "../common/test_bridge";
import type { Product, Sale, SaleItem } from "../common/records";
import SaleDetailDialog from "./SaleDetailDialog";

const sale: Sale = { id: "01HQZ8ABCDEFGH", branch_id: "main", user_id: "admin", total_amount: 30, discount_amount: 0, payment_method: "CASH", customer_id: null, created_at: "2025-03-14T07:30:00.000Z", synced: false };
const item = (over: Partial<SaleItem>): SaleItem => ({ id: "I1", sale_id: sale.id, product_id: "P1", product_name: "Ayran", quantity: 3, unit_price: 10, tax_amount: 2.73, total_price: 30, ...over });
const product = { id: "P2", branch_id: "main", barcode: null, name: "Beyaz Peynir", category_id: null, unit: "Kg", purchase_price: 1, sale_price: 200, tax_rate: 10, stock_quantity: 5, min_stock_level: 1, is_favorite: false, is_active: true, synced: false, updated_at: "", tare_weight: 0 } as Product;

afterEach(cleanup);

describe("the sale detail dialog", () => {
  it.each([
    ["a named line shows its name and takes its unit from the catalogue", [item({ product_id: "P2", product_name: "Peynir (eski ad)", quantity: 1.5, unit_price: 200 })], ["Peynir (eski ad)", "1.5 Kg x ₺200.00"]],
    ["a named line whose product the catalogue lacks counts in Adet", [item({})], ["Ayran", "3 Adet x ₺10.00"]],
    ["a line without its name takes it from the catalogue", [item({ id: "I2", product_id: "P2", product_name: "", quantity: 1.5, unit_price: 200 })], ["Beyaz Peynir", "1.5 Kg x ₺200.00"]],
    ["a line found nowhere is unknown", [item({ id: "I3", product_id: "P9", product_name: "" })], ["Bilinmeyen Ürün", "3 Adet x ₺10.00"]],
  ])("%s", async (_what, items, shown) => {
    const bridge = install_bridge();
    bridge.answers.set("get_sale_details", () => items);
    bridge.answers.set("get_products", () => [product]);
    render(<SaleDetailDialog open sale={sale} customers={[]} users={[]} onClose={() => undefined} />);
    await waitFor(() => expect(bridge.calls.some((c) => c.cmd === "get_products")).toBe(true));
    await waitFor(() => {
      const line = screen.getByTestId("detail-item");
      for (const text of shown) expect(line.textContent).toContain(text);
    });
  });

  it("shows the named lines before the catalogue answers", async () => {
    const bridge = install_bridge();
    bridge.answers.set("get_sale_details", () => [item({})]);
    bridge.answers.set("get_products", () => new Promise<Product[]>(() => undefined));
    render(<SaleDetailDialog open sale={sale} customers={[]} users={[]} onClose={() => undefined} />);
    await waitFor(() => expect(screen.getByTestId("detail-item").textContent).toContain("Ayran"));
    // Its unit is not known yet: no guess stands in for it.
    expect(screen.getByTestId("detail-item").textContent).toContain("3 x ₺10.00");
  });
});

describe("the catalogue behind the sale detail dialog", () => {
  // The catalogue as the native side sends it in the rows form: the keys once, a value array a product.
  const rows_of = (list: Product[]) => {
    const keys = Object.keys(list[0]);
    return { keys, rows: list.map((p) => keys.map((k) => (p as unknown as Record<string, unknown>)[k])) };
  };
  const ayran = { ...product, id: "P1", name: "Ayran", unit: "Adet" } as Product;
  const sales: Record<string, SaleItem[]> = {
    S1: [item({ id: "L1", product_id: "P2", product_name: "Beyaz Peynir", quantity: 1.5, unit_price: 200 })],
    S2: [item({ id: "L2", product_id: "P1" }), item({ id: "L3", product_id: "P2", product_name: "", quantity: 0.25, unit_price: 200 })],
    S3: [item({ id: "L4", product_id: "P3", product_name: "Kaşar", quantity: 0.5, unit_price: 300 })],
    S4: [item({ id: "L5", product_id: "P9", product_name: "" })],
  };
  const saleOf = (id: string): Sale => ({ ...sale, id });

  function setUp(catalogue: () => Product[]) {
    const bridge = install_bridge();
    bridge.answers.set("get_sale_details", (args) => sales[args.saleId as string]);
    bridge.answers.set("get_products", () => rows_of(catalogue()));
    const view = render(<SaleDetailDialog open sale={saleOf("S1")} customers={[]} users={[]} onClose={() => undefined} />);
    const show = (id: string, open = true) => view.rerender(<SaleDetailDialog open={open} sale={saleOf(id)} customers={[]} users={[]} onClose={() => undefined} />);
    const reads = () => bridge.calls.filter((c) => c.cmd === "get_products");
    const lines = async (...texts: string[]) =>
      waitFor(() => {
        const shown = screen.getAllByTestId("detail-item").map((l) => l.textContent);
        expect(shown.length).toBe(texts.length);
        texts.forEach((t, i) => expect(shown[i]).toContain(t));
      });
    return { show, reads, lines };
  }

  it("is read once, in the rows form, for every sale opened later whose products it holds", async () => {
    const { show, reads, lines } = setUp(() => [ayran, product]);
    await lines("Beyaz Peynir1.5 Kg x ₺200.00");
    expect(reads().map((c) => c.args)).toEqual([{ form: "rows" }]);

    show("S2");
    await lines("Ayran3 Adet x ₺10.00", "Beyaz Peynir0.25 Kg x ₺200.00");
    show("S2", false);
    show("S1");
    await lines("Beyaz Peynir1.5 Kg x ₺200.00");
    expect(reads()).toHaveLength(1);
  });

  it("is read again for a product it did not hold, and a product it still lacks is not asked for twice", async () => {
    let catalogue = [product];
    const { show, reads, lines } = setUp(() => catalogue);
    await lines("1.5 Kg");
    catalogue = [product, { ...product, id: "P3", name: "Kaşar", unit: "Kg" } as Product];
    show("S3");
    await lines("Kaşar0.5 Kg x ₺300.00");
    expect(reads()).toHaveLength(2);

    show("S4");
    await lines("Bilinmeyen Ürün3 Adet x ₺10.00");
    expect(reads()).toHaveLength(3);
    show("S3");
    await lines("Kaşar0.5 Kg");
    show("S4");
    await lines("Bilinmeyen Ürün3 Adet");
    expect(reads()).toHaveLength(3);
  });

  it("is read again on the next open after a read failed", async () => {
    let fail = true;
    const { show, reads, lines } = setUp(() => {
      if (fail) throw "Katalog okunamadı";
      return [product];
    });
    await waitFor(() => expect(reads()).toHaveLength(1));
    await lines("Beyaz Peynir1.5 x ₺200.00");
    fail = false;
    show("S1", false);
    show("S1");
    await lines("Beyaz Peynir1.5 Kg x ₺200.00");
    expect(reads()).toHaveLength(2);
  });
});
