import { beforeEach, describe, expect, it, vi } from "vitest";
import { install_bridge, type TableBridge } from "../common/test_bridge";
import type { Product } from "../common/records";
import { useSessionStore } from "../shell/session_store";
import { submit_transfer } from "./BranchTransferDialog";
import { booking_identity } from "./GoodsReceiptDialog";
import { is_critical, matches_search, stock_text } from "./StockScreen";
import { apply_stock_count } from "./StockCountDialog";

vi.mock("../shell/dialogs", async () => (await import("../common/test_support")).dialogs);

const p = (over: Partial<Product>): Product =>
  ({ id: "P", name: "çay", barcode: "869ABC", unit: "Adet", stock_quantity: 5, min_stock_level: 5, category_id: "C1", sale_price: 1, purchase_price: 1, tax_rate: 20, is_favorite: false, is_active: true, synced: false, updated_at: "", ...over }) as Product;

let bridge: TableBridge;
beforeEach(() => {
  bridge = install_bridge();
  useSessionStore.setState({ user: null });
});

describe("the stock list", () => {
  it("filters by lower-cased name or the barcode as typed, within the chosen category", () => {
    const x = p({});
    expect(matches_search(x, "ÇAY", "all")).toBe(true);
    expect(matches_search(x, "abc", "all")).toBe(false);
    expect(matches_search(x, "ABC", "all")).toBe(true);
    expect(matches_search(x, "", "C2")).toBe(false);
  });

  it("counts stock at its minimum as critical and shows three decimals only for Kg", () => {
    expect(is_critical(p({}))).toBe(true);
    expect(stock_text({ ...p({}), unit: "Kg", stock_quantity: 1.32 })).toBe("1.320 Kg");
    expect(stock_text({ ...p({}), unit: "kg", stock_quantity: 1.32 })).toBe("1 kg");
  });
});

describe("the stock dialogs", () => {
  it("send changed counts in order and stop at the first refusal", async () => {
    let n = 0;
    bridge.answers.set("update_product_stock", () => {
      if (++n === 2) throw "Query returned no rows";
      return null;
    });
    const rows = [
      { id: "A", name: "a", current_stock: 1, counted_stock: 2 },
      { id: "S", name: "s", current_stock: 1, counted_stock: 1 },
      { id: "B", name: "b", current_stock: 1, counted_stock: 0 },
      { id: "C", name: "c", current_stock: 1, counted_stock: 3 },
    ];
    await expect(apply_stock_count(rows)).rejects.toBe("Query returned no rows");
    expect(bridge.calls.map((c) => c.args)).toEqual([
      { id: "A", newStock: 2 },
      { id: "B", newStock: 0 },
    ]);
  });

  it("refuse a transfer to the same branch without calling the native side", async () => {
    expect(await submit_transfer({ product_id: "P", from_branch_id: "main", to_branch_id: "main", quantity: 1 }, "u1")).toBe(false);
    expect(bridge.calls).toEqual([]);
  });

  it("book goods receipts to the signed-in user, or the seeded defaults with no one signed in", () => {
    expect(booking_identity()).toEqual({ user_id: "admin", branch_id: "default" });
    useSessionStore.setState({ user: { id: "u9", branch_id: "b2", role_id: "staff", username: "x", full_name: "X", is_active: true } });
    expect(booking_identity()).toEqual({ user_id: "u9", branch_id: "b2" });
  });
});
