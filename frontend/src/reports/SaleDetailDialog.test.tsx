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
  });
});
