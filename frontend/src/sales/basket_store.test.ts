import { beforeEach, describe, expect, it } from "vitest";
import { useSessionStore } from "../shell/session_store";
import { sale_request, useBasketStore } from "./basket_store";
import { line_total_kurus, to_kurus } from "./kurus";
import { weighed_quantity } from "./barcode_entry";
import { install_bridge, type TableBridge } from "../common/test_bridge";
import type { Product } from "../common/records";

function product(over: Partial<Product>): Product {
  return {
    id: "P1",
    branch_id: "main",
    barcode: "8690000000011",
    name: "Çay",
    category_id: null,
    unit: "Adet",
    purchase_price: 50,
    sale_price: 100,
    tax_rate: 10,
    stock_quantity: 10,
    min_stock_level: 5,
    is_favorite: false,
    is_active: true,
    synced: false,
    updated_at: "2025-03-14T07:30:00.000Z",
    tare_weight: 0,
    ...over,
  };
}

const store = () => useBasketStore.getState();
let bridge: TableBridge;

beforeEach(() => {
  localStorage.clear();
  bridge = install_bridge();
  useBasketStore.setState({ basket: [], total: 0, discount: 0, vatIncluded: true, taxRate: 20, selectedCustomerId: null, isPaymentModalOpen: false, payment: null });
  useSessionStore.setState({ user: null, isAuthenticated: false });
});

describe("the basket", () => {
  it("merges a product added twice into its first line and keeps the order", () => {
    store().addToBasket(product({ id: "A", sale_price: 10 }));
    store().addToBasket(product({ id: "B", sale_price: 5 }), 2);
    store().addToBasket(product({ id: "A", sale_price: 10 }), 3);
    expect(store().basket.map((l) => [l.id, l.quantity, l.total])).toEqual([
      ["A", 4, 40],
      ["B", 2, 10],
    ]);
    expect(store().total).toBe(50);
  });

  it("prices by the VAT rule: included as it stands, excluded with the product's rate or the default", () => {
    const cases: Array<[boolean, number, number]> = [
      // vatIncluded, product rate, expected line total for 100.00
      [true, 10, 100],
      [false, 10, 110],
      [false, 0, 120],
    ];
    for (const [incl, rate, expected] of cases) {
      store().clearBasket();
      useBasketStore.setState({ vatIncluded: incl, taxRate: 20 });
      store().addToBasket(product({ tax_rate: rate }));
      expect(store().basket[0].finalUnitPrice).toBeCloseTo(expected, 9);
      expect(store().total).toBeCloseTo(expected, 9);
    }
  });

  it("recalculates every line when the VAT settings change", () => {
    store().addToBasket(product({ id: "A", sale_price: 100, tax_rate: 10 }), 2);
    store().addToBasket(product({ id: "B", sale_price: 50, tax_rate: 0 }));
    store().setVatSettings(false, 20);
    expect(store().basket[0].finalUnitPrice).toBeCloseTo(110, 9);
    expect(store().basket[1].finalUnitPrice).toBeCloseTo(60, 9);
    expect(store().total).toBeCloseTo(280, 9);
    store().setVatSettings(true, 20);
    expect(store().total).toBe(250);
  });

  it("never lets a quantity fall below 0.001 and subtracts the discount from the total", () => {
    store().addToBasket(product({ sale_price: 10 }));
    store().updateQuantity("P1", -1);
    expect(store().basket[0].quantity).toBe(0.001);
    store().updateQuantity("P1", 1.999);
    expect(store().basket[0].quantity).toBeCloseTo(2, 9);
    store().setDiscount(5);
    expect(store().total).toBeCloseTo(15, 9);
    store().removeFromBasket("P1");
    expect(store().basket).toEqual([]);
    expect(store().total).toBe(-5);
    store().clearBasket();
    expect([store().total, store().discount]).toEqual([0, 0]);
  });

  it("is kept in local storage under pos-storage with all seven fields and version 0", () => {
    store().addToBasket(product({}));
    const saved = JSON.parse(localStorage.getItem("pos-storage")!);
    expect(saved.version).toBe(0);
    expect(Object.keys(saved.state).sort()).toEqual(
      ["basket", "discount", "isPaymentModalOpen", "selectedCustomerId", "taxRate", "total", "vatIncluded"].sort(),
    );
    expect(saved.state.basket[0]).toMatchObject({ id: "P1", quantity: 1, finalUnitPrice: 100, total: 100 });
  });

  it("takes a stored basket back after a restart", async () => {
    localStorage.setItem(
      "pos-storage",
      JSON.stringify({ state: { basket: [{ ...product({}), quantity: 2, finalUnitPrice: 100, total: 200 }], total: 200, discount: 0, vatIncluded: true, taxRate: 20, selectedCustomerId: null, isPaymentModalOpen: false }, version: 0 }),
    );
    await useBasketStore.persist.rehydrate();
    expect(store().basket[0].quantity).toBe(2);
    expect(store().total).toBe(200);
  });
});

describe("checkout", () => {
  it("sends the sale with the pre-VAT unit price and the contained tax, then empties the basket", async () => {
    useSessionStore.setState({ user: { id: "u7", branch_id: "main", role_id: "staff", username: "k", full_name: "K", is_active: true } });
    useBasketStore.setState({ vatIncluded: false, taxRate: 20 });
    store().addToBasket(product({ id: "A", sale_price: 100, tax_rate: 10 }));
    store().addToBasket(product({ id: "B", sale_price: 100, tax_rate: 0 }));
    bridge.answers.set("complete_sale", () => "SALE1");
    expect(await store().checkout(store().beginPayment("CREDIT_CARD")!)).toBe("SALE1");
    const sale = bridge.calls[0].args.sale as Record<string, unknown> & { items: Array<Record<string, number>> };
    expect(sale).toMatchObject({ branch_id: "main", user_id: "u7", customer_id: null, discount_amount: 0, payment_method: "CREDIT_CARD" });
    // 100 × 1.1 is 110.00000000000001 in a double; the kuruş make it 110 and its tax 10.
    expect(sale.total_amount).toBe(230);
    expect(sale.items[0]).toMatchObject({ product_id: "A", quantity: 1, unit_price: 100, tax_amount: 10, total_price: 110 });
    expect(sale.items[1]).toMatchObject({ tax_amount: 20, total_price: 120 });
    expect(store().basket).toEqual([]);
  });

  it.each<[string, () => void]>([
    ["a sign-out", () => useSessionStore.setState({ user: null, isAuthenticated: false })],
    ["another cashier's sign-in", () => useSessionStore.setState({ user: { id: "u8", branch_id: "depo", role_id: "staff", username: "m", full_name: "M", is_active: true } })],
  ])("books the sale under the cashier who started the payment after %s", async (_what, change) => {
    useSessionStore.setState({ user: { id: "u7", branch_id: "main", role_id: "staff", username: "k", full_name: "K", is_active: true } });
    store().addToBasket(product({}));
    const copy = store().beginPayment("CREDIT_CARD")!;
    change();
    bridge.answers.set("complete_sale", () => "SALE1");
    await store().checkout(copy);
    const sale = bridge.calls[0].args.sale as Record<string, unknown>;
    expect([sale.branch_id, sale.user_id]).toEqual(["main", "u7"]);
  });

  it("keeps the basket and passes the rejection text on unchanged when the sale fails", async () => {
    store().addToBasket(product({}));
    bridge.answers.set("complete_sale", () => {
      throw "FOREIGN KEY constraint failed";
    });
    await expect(store().checkout(store().beginPayment("CASH")!)).rejects.toBe("FOREIGN KEY constraint failed");
    const sale = bridge.calls[0].args.sale as Record<string, unknown>;
    expect([sale.branch_id, sale.user_id]).toEqual(["default_branch", "default_user"]);
    expect(store().basket).toHaveLength(1);
  });
});

describe("a payment in progress", () => {
  const tea = product({ id: "A", sale_price: 35.9 });
  const cheese = product({ id: "B", sale_price: 1234.5 });

  beforeEach(() => {
    store().addToBasket(tea);
    store().setSelectedCustomer("C1");
  });

  it.each<[string, () => void]>([
    ["a product added", () => store().addToBasket(cheese)],
    ["the same product added again", () => store().addToBasket(tea, 3)],
    ["a line removed", () => store().removeFromBasket("A")],
    ["a quantity changed", () => store().updateQuantity("A", 1)],
    ["the basket cleared", () => store().clearBasket()],
    ["a discount", () => store().setDiscount(5)],
    ["another customer", () => store().setSelectedCustomer("C2")],
    ["the panel's method", () => store().setPanelMethod("CREDIT_CARD")],
    ["a recalculation", () => (useBasketStore.setState({ vatIncluded: false }), store().recalculateTotal())],
  ])("keeps the basket as the copy has it: %s does nothing", (_what, change) => {
    store().setPanelMethod("ACCOUNT");
    const copy = store().beginPayment("ACCOUNT")!;
    const before = { basket: store().basket, total: store().total, discount: store().discount, customer: store().selectedCustomerId, method: store().panelMethod };
    change();
    expect({ basket: store().basket, total: store().total, discount: store().discount, customer: store().selectedCustomerId, method: store().panelMethod }).toEqual(before);
    expect(copy).toMatchObject({ lines: before.basket, total: 35.9, customerId: "C1" });
    store().endPayment();
    store().addToBasket(cheese);
    expect(store().basket).toHaveLength(2);
  });

  it("starts one payment at a time, none for an empty basket or an account sale without its customer", () => {
    expect(store().beginPayment("CASH")).not.toBeNull();
    expect(store().beginPayment("CREDIT_CARD")).toBeNull();
    expect(store().payment!.start!.method).toBe("CASH");
    store().endPayment();
    store().setSelectedCustomer(null);
    expect(store().beginPayment("ACCOUNT")).toBeNull();
    store().clearBasket();
    expect(store().beginPayment("CASH")).toBeNull();
    expect(store().payment).toBeNull();
  });

  it.each([
    ["CASH", null],
    ["CREDIT_CARD", null],
    ["ACCOUNT", "C1"],
  ] as const)("records a %s sale from the copy with the customer %s", async (method, customer) => {
    bridge.answers.set("complete_sale", () => "S1");
    const copy = store().beginPayment(method)!;
    // What changed the live basket meanwhile (here behind the store's back) is not sent.
    useBasketStore.setState({ basket: [...store().basket, { ...cheese, quantity: 1, finalUnitPrice: 1234.5, total: 1234.5 }], total: 1270.4 });
    await store().checkout(copy);
    const sale = bridge.calls[0].args.sale as { customer_id: string | null; total_amount: number; payment_method: string; items: unknown[] };
    expect([sale.customer_id, sale.total_amount, sale.payment_method, sale.items.length]).toEqual([customer, 35.9, method, 1]);
  });

  it("is neither kept in local storage nor found after a restart", async () => {
    store().beginPayment("CASH");
    const saved = JSON.parse(localStorage.getItem("pos-storage")!);
    expect(saved.state).not.toHaveProperty("payment");
    expect(saved.state.basket).toHaveLength(1);
    // A crash mid-payment: the page starts again from what local storage holds.
    const kept = localStorage.getItem("pos-storage")!;
    useBasketStore.setState({ payment: null, basket: [], panelMethod: "CASH" });
    localStorage.setItem("pos-storage", kept);
    await useBasketStore.persist.rehydrate();
    expect(store().payment).toBeNull();
    expect(store().basket.map((l) => l.id)).toEqual(["A"]);
    // The kept customer means the panel opens on a sale on account.
    expect(store().panelMethod).toBe("ACCOUNT");
  });
});

describe("money in whole kuruş", () => {
  it.each([
    [1.005, 101],
    [1.2345, 123],
    [107.69999999999999, 10770],
    [0.125, 13],
    [-1.005, -101],
    [0.1 + 0.2, 30],
    [9876543.12, 987654312],
    [1e-9, 0],
  ])("rounds %s half away from zero on its shortest text to %s kuruş", (amount, kurus) => {
    expect(to_kurus(amount)).toBe(kurus);
  });

  // What the terminal is sent is the sale's total_amount, which is Σ total_price − discount.
  it.each<[string, Array<[Partial<Product>, number]>, number, number, number[]]>([
    // The quantity is kept in thousandths (1.235), then priced.
    ["a weighed line", [[{ id: "K", unit: "kg", sale_price: 1 }, 1.2345]], 0, 1.24, [1.24]],
    ["a repeated line", [[{ id: "C", sale_price: 35.9 }, 3]], 0, 107.7, [107.7]],
    ["a price that ends in half a kuruş", [[{ id: "H", sale_price: 0.335 }, 3]], 0, 1.01, [1.01]],
    ["lines with a discount", [[{ id: "C", sale_price: 35.9 }, 2], [{ id: "S", sale_price: 12.25 }, 1], [{ id: "K", unit: "kg", sale_price: 89.9 }, 0.437]], 10.005, 113.33, [71.8, 12.25, 39.29]],
  ])("keeps %s in kuruş from the basket to the sale", (_what, lines, discount, total, totals) => {
    for (const [p, q] of lines) store().addToBasket(product({ tax_rate: 0, ...p }), q);
    store().setDiscount(discount);
    const sale = sale_request(store().beginPayment("CREDIT_CARD")!);
    expect(sale.items.map((i) => i.total_price)).toEqual(totals);
    expect(sale.total_amount).toBe(total);
    expect(store().total).toBe(total);
    const sum = sale.items.reduce((k, i) => k + to_kurus(i.total_price), 0) - to_kurus(sale.discount_amount);
    expect(to_kurus(sale.total_amount)).toBe(sum);
    for (const i of sale.items) expect(to_kurus(i.tax_amount) / 100).toBe(i.tax_amount);
    store().endPayment();
  });
});

// The exact value of a line in kuruş, from decimal texts: quantity "1.890", price "18.50",
// rate "8.5", by BigInt and rounded half up. Nothing here goes through a double.
function exact_kurus(quantity: string, price: string, rate: string | null): bigint {
  const scaled = (text: string, places: number) => {
    const [w, f = ""] = text.split(".");
    return BigInt(w + f.padEnd(places, "0").slice(0, places));
  };
  let n = scaled(quantity, 3) * scaled(price, 4);
  let d = 1000n * 10000n;
  if (rate !== null) {
    n *= 1000000n + scaled(rate, 4);
    d *= 1000000n;
  }
  // kuruş = value × 100, rounded half up
  return (2n * n * 100n + d) / (2n * d);
}

describe("a line's total from integers", () => {
  const thousandths = (i: number) => `${Math.floor(i / 1000)}.${String(i % 1000).padStart(3, "0")}`;

  it.each<[string, string | null]>([
    ["18.50", null],
    ["7.45", null],
    ["89.90", null],
    ["0.01", null],
    ["0.335", null],
    ["18.50", "18"],
    ["7.45", "8.5"],
    ["12.99", "20"],
    ["100", "1"],
  ])("matches decimal arithmetic for every weight from 0.001 to 3.000 kg at ₺%s (VAT rate %s on top)", (price, rate) => {
    const wrong: string[] = [];
    for (let i = 1; i <= 3000; ++i) {
      const q = thousandths(i);
      const got = line_total_kurus(Number(q), Number(price), rate === null ? null : Number(rate));
      if (BigInt(got) !== exact_kurus(q, price, rate)) wrong.push(`${q} → ${got}`);
    }
    expect(wrong).toEqual([]);
  });

  it.each<[number, number, number | null, number]>([
    // quantity, price, rate (null: VAT included), kuruş
    [1.89, 18.5, null, 3497], // 34.965
    [0.377, 18.5, null, 697], // 6.9745
    [0.001, 5, null, 1], // 0.005
    [0.003, 0.5, null, 0], // 0.0015
    [1.5, 0.01, null, 2], // 0.015
    [3, 0.335, null, 101], // 1.005: a price with a third decimal is not rounded first
    [1, 100, 10, 11000],
    [0.5, 0.09, 0, 5], // 0.045
    [0.25, 4.18, 20, 125], // 1.254
    [0.5, 2.25, 100, 225], // 2.25
    [1, 0.25, 10, 28], // 0.275
    [1.2345, 1, null, 124], // kept as 1.235
    [1.1800000000000002, 10, null, 1180], // a scale's difference as a double
    [0, 18.5, null, 0],
  ])("%s × ₺%s (rate %s) is %s kuruş", (quantity, price, rate, kurus) => {
    expect(line_total_kurus(quantity, price, rate)).toBe(kurus);
  });

  it("keeps a weighed 1.89 kg at ₺18.50 as ₺34.97 in the basket, for the terminal and in the sale", () => {
    // 1.96 on the scale less 0.05 and 0.02 of tare: 1.8900000000000001 as a double
    const kg = weighed_quantity(1.96, 0.05, 0.02);
    store().addToBasket(product({ id: "ELMA", unit: "kg", sale_price: 18.5, tax_rate: 1 }), kg);
    store().addToBasket(product({ id: "DOMATES", unit: "kg", sale_price: 7.45, tax_rate: 1 }), 0.5);
    expect(store().basket.map((l) => [l.quantity, l.total])).toEqual([
      [1.89, 34.97],
      [0.5, 3.73],
    ]);
    expect(store().total).toBe(38.7);
    const sale = sale_request(store().beginPayment("CASH")!);
    expect(sale.items.map((i) => [i.quantity, i.unit_price, i.total_price])).toEqual([
      [1.89, 18.5, 34.97],
      [0.5, 7.45, 3.73],
    ]);
    expect(sale.total_amount).toBe(38.7);
    store().endPayment();
  });

  it("prices without VAT from the rate, not from a rounded VAT price", () => {
    useBasketStore.setState({ vatIncluded: false, taxRate: 20 });
    // 0.25 × 4.18 × 1.2 = 1.254; 1 × 0.25 × 1.1 = 0.275 exactly, a double gives 0.27499…
    store().addToBasket(product({ id: "A", sale_price: 4.18, tax_rate: 0 }), 0.25);
    store().addToBasket(product({ id: "B", sale_price: 0.25, tax_rate: 10 }), 1);
    store().updateQuantity("A", 0.1 + 0.2);
    expect(store().basket.map((l) => [l.quantity, l.total])).toEqual([
      [0.55, 2.76],
      [1, 0.28],
    ]);
    expect(store().total).toBe(3.04);
  });
});
