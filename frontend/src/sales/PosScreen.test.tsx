import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useBasketStore } from "./basket_store";
import PosScreen from "./PosScreen";
import { install_bridge, type TableBridge } from "../common/test_bridge";
import { dialogs, element_sizes } from "../common/test_support";
import type { Product } from "../common/records";

vi.mock("../shell/dialogs", async () => (await import("../common/test_support")).dialogs);
const printing = vi.hoisted(() => ({ print_receipt_html: vi.fn(() => Promise.resolve()) }));
vi.mock("../common/print_templates", () => printing);

const milk: Product = {
  id: "P1",
  branch_id: "main",
  barcode: "869",
  name: "Süt",
  category_id: null,
  unit: "Adet",
  purchase_price: 5,
  sale_price: 120,
  tax_rate: 0,
  stock_quantity: 10,
  min_stock_level: 1,
  is_favorite: false,
  is_active: true,
  synced: false,
  updated_at: "",
  tare_weight: 0,
};

let bridge: TableBridge;

// The grid and the customer list need a size to show their rows.
element_sizes({ clientWidth: 640, clientHeight: 400 });

async function mount() {
  render(<PosScreen setActiveTab={() => undefined} />);
  await act(async () => undefined);
}

const commands = () => bridge.calls.map((c) => c.cmd).filter((c) => !c.startsWith("plugin:") && !c.startsWith("get_"));

beforeEach(() => {
  localStorage.clear();
  bridge = install_bridge();
  for (const [cmd, v] of [
    ["get_products", [milk]],
    ["get_categories", []],
    ["get_customers", []],
    ["get_app_settings", { shortcuts: null }],
    ["plugin:event|listen", 1],
    ["complete_sale", "S1"],
    ["print_receipt", null],
  ] as const) {
    bridge.answers.set(cmd, () => v);
  }
  useBasketStore.setState({ basket: [], total: 0, discount: 0, vatIncluded: true, taxRate: 20, selectedCustomerId: null, isPaymentModalOpen: false, payment: null });
  useBasketStore.getState().addToBasket(milk);
  Object.values(dialogs).forEach((f) => f.mockClear());
  printing.print_receipt_html.mockClear();
});
afterEach(cleanup);

describe("paying at the counter", () => {
  it("stops a card payment the terminal refused when the cashier does not continue", async () => {
    bridge.answers.set("trigger_pos_payment", () => {
      throw "Bağlantı reddedildi";
    });
    dialogs.ask_confirm.mockResolvedValue({ isConfirmed: false, dismiss: "cancel" });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    await mount();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^KART/ })));
    expect(dialogs.ask_confirm.mock.calls[0][0]).toBe("Terminal Bağlantı Hatası");
    expect(commands()).toEqual(["trigger_pos_payment"]);
    expect(useBasketStore.getState().basket).toHaveLength(1);
  });

  it("records a card payment continued without the terminal and prints the last sale", async () => {
    bridge.answers.set("trigger_pos_payment", () => {
      throw "zaman aşımı";
    });
    dialogs.ask_confirm.mockResolvedValue({ isConfirmed: true });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    await mount();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^KART/ })));
    expect(commands()).toEqual(["trigger_pos_payment", "complete_sale", "print_receipt"]);
    expect(bridge.calls.find((c) => c.cmd === "print_receipt")!.args).toEqual({ saleId: "LAST" });
    expect(dialogs.show_toast).toHaveBeenCalledWith("Satış tamamlandı ve yerel fiş yazdırıldı.");
    expect(dialogs.show_toast).toHaveBeenLastCalledWith("Satış başarıyla tamamlandı.");
    expect(useBasketStore.getState().basket).toEqual([]);
  });

  it("prints nothing when the terminal took the payment", async () => {
    bridge.answers.set("trigger_pos_payment", () => "SİMÜLASYON MODU: GENERIC terminali üzerinden 120.00 TL CASH tahsilatı simüle edildi.");
    await mount();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^NAKİT/ })));
    expect(commands()).toEqual(["trigger_pos_payment", "complete_sale"]);
    expect(dialogs.show_toast.mock.calls[0][0]).toMatch(/^SİMÜLASYON MODU/);
  });

  it("gives the A4 receipt the VAT the sale stored, with the default rate for a 0 % product", async () => {
    bridge.answers.set("trigger_pos_payment", () => {
      throw "kapalı";
    });
    dialogs.ask_confirm.mockResolvedValue({ isConfirmed: true });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "HIZLI FİŞ: AÇIK" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^NAKİT/ })));
    const [title, lines, amount, header, vat] = printing.print_receipt_html.mock.calls[0] as unknown as [string, unknown[], number, string, number];
    expect([title, lines.length, amount, header]).toEqual(["Satış Fişi", 1, 120, "QUORVEX POS"]);
    const stored = (bridge.calls.find((c) => c.cmd === "complete_sale")!.args.sale as { items: Array<{ tax_amount: number }> }).items[0].tax_amount;
    expect(vat).toBeCloseTo(20, 9);
    expect(vat).toBeCloseTo(stored, 12);
  });

  it("keeps the basket and shows the engine's text when the sale is refused", async () => {
    bridge.answers.set("trigger_pos_payment", () => "ok");
    bridge.answers.set("complete_sale", () => {
      throw "FOREIGN KEY constraint failed";
    });
    await mount();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^NAKİT/ })));
    expect(dialogs.show_error).toHaveBeenCalledWith("Ödeme Hatası", "FOREIGN KEY constraint failed");
    expect(useBasketStore.getState().basket).toHaveLength(1);
  });

  it("starts a cash payment from a stored key and ignores it on an empty basket", async () => {
    bridge.answers.set("get_app_settings", () => ({ shortcuts: { complete_payment_cash: "F8" } }));
    bridge.answers.set("trigger_pos_payment", () => "ok");
    await mount();
    await act(async () => fireEvent.keyDown(window, { key: "F8" }));
    expect(commands()).toEqual(["trigger_pos_payment", "complete_sale"]);
    await act(async () => fireEvent.keyDown(window, { key: "F8" }));
    expect(commands()).toEqual(["trigger_pos_payment", "complete_sale"]);
  });
});

const customers = [
  { id: "C1", branch_id: "main", kind: "INDIVIDUAL", name: "Ayşe Yılmaz", tax_id: "11111111110", phone: null, email: null, balance: 50, risk_limit: 0 },
  { id: "C2", branch_id: "main", kind: "CORPORATE", name: "İnci Gıda Ltd.", tax_id: "4440001112", phone: null, email: null, balance: 0, risk_limit: 0 },
];

describe("the payment panel", () => {  const sent = () => bridge.calls.find((c) => c.cmd === "complete_sale")!.args.sale as { customer_id: string | null; payment_method: string };

  beforeEach(() => {
    bridge.answers.set("get_customers", () => customers);
  });

  it("puts a sale on the account of a customer found by tax number, without the terminal", async () => {
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "Ödeme Paneli" }));
    expect(screen.getByTestId("panel-amount").textContent).toBe("₺120.00");
    fireEvent.click(screen.getByRole("button", { name: /CARİ \/ BORÇ/ }));
    fireEvent.change(screen.getByLabelText("Müşteri Ara"), { target: { value: "444000" } });
    expect(screen.getAllByTestId("customer-choice").map((b) => b.textContent)).toEqual(["İnci Gıda Ltd.4440001112₺0.00"]);
    fireEvent.click(screen.getByTestId("customer-choice"));
    expect(screen.getByTestId("panel-customer").textContent).toContain("İnci Gıda Ltd.");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "TAHSİLATI BİTİR" })));
    expect(commands()).toEqual(["complete_sale", "print_receipt"]);
    expect(sent()).toMatchObject({ customer_id: "C2", payment_method: "ACCOUNT" });
    expect(dialogs.show_toast).toHaveBeenLastCalledWith("Satış başarıyla tamamlandı.");
    expect(useBasketStore.getState()).toMatchObject({ basket: [], selectedCustomerId: null, isPaymentModalOpen: false });
  });

  it("asks for the customer before a sale on account, and drops the customer for another method", async () => {
    bridge.answers.set("trigger_pos_payment", () => "ok");
    await mount();
    // The customer-search key opens the same choice.
    await act(async () => fireEvent.keyDown(window, { key: "F2" }));
    expect(screen.getByRole("dialog", { name: "Müşteri Seç" })).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Müşteri Ara"), { target: { value: "ayşe" } });
    fireEvent.keyDown(screen.getByLabelText("Müşteri Ara"), { key: "Enter" });
    expect(useBasketStore.getState().selectedCustomerId).toBe("C1");
    expect(screen.getByRole("button", { name: /CARİ \/ BORÇ/ }).getAttribute("aria-pressed")).toBe("true");

    fireEvent.click(screen.getByRole("button", { name: /NAKİT/, pressed: false }));
    expect(useBasketStore.getState().selectedCustomerId).toBeNull();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "TAHSİLATI BİTİR" })));
    expect(commands()).toEqual(["trigger_pos_payment", "complete_sale"]);
    expect(sent()).toMatchObject({ customer_id: null, payment_method: "CASH" });

    // No customer chosen: TAHSİLATI BİTİR only opens the choice.
    act(() => useBasketStore.getState().addToBasket(milk));
    fireEvent.click(screen.getByRole("button", { name: "Ödeme Paneli" }));
    fireEvent.click(screen.getByRole("button", { name: /CARİ \/ BORÇ/ }));
    fireEvent.click(screen.getAllByRole("button", { name: "Kapat" }).at(-1)!);
    expect(screen.queryByRole("dialog", { name: "Müşteri Seç" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "TAHSİLATI BİTİR" }));
    expect(screen.getByRole("dialog", { name: "Müşteri Seç" })).toBeTruthy();
    expect(commands()).toEqual(["trigger_pos_payment", "complete_sale"]);
  });
});

describe("waiting for the terminal", () => {
  const cheese: Product = { ...milk, id: "P2", barcode: "870", name: "Peynir", sale_price: 1234.5 };
  let answer: (text: string) => void = () => undefined;
  beforeEach(() => {
    bridge.answers.set("get_products", () => [milk, cheese]);
    bridge.answers.set("get_customers", () => customers);
    bridge.answers.set("search_product", (args) => [milk, cheese].find((p) => p.barcode === args.barcode) ?? null);
    bridge.answers.set("trigger_pos_payment", () => new Promise<string>((resolve) => (answer = resolve)));
  });
  const sale = () => bridge.calls.find((c) => c.cmd === "complete_sale")!.args.sale as { customer_id: string | null; total_amount: number; items: Array<{ product_id: string; quantity: number }> };

  it("shows the amount and disables the payment buttons until the terminal answers", async () => {
    await mount();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^NAKİT/ })));
    expect(screen.getByTestId("terminal-wait").textContent).toBe("TERMİNAL BEKLENİYOR₺120.00");
    for (const name of [/^NAKİT/, /^KART/, /Ödeme Paneli/]) expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
    // A key press meanwhile starts no second payment.
    await act(async () => fireEvent.keyDown(window, { key: "F12" }));
    expect(commands()).toEqual(["trigger_pos_payment"]);

    await act(async () => answer("ok"));
    expect(screen.queryByTestId("terminal-wait")).toBeNull();
    expect(commands()).toEqual(["trigger_pos_payment", "complete_sale"]);
  });

  it.each<[string, () => unknown]>([
    ["a scan", async () => {
      const field = screen.getByLabelText("Barkod");
      fireEvent.change(field, { target: { value: "870" } });
      await act(async () => fireEvent.keyDown(field, { key: "Enter" }));
    }],
    ["a tile", () => fireEvent.click(screen.getAllByTestId("product-tile")[1])],
    ["SİL", () => fireEvent.click(screen.getByRole("button", { name: "SİL" }))],
    ["+", () => fireEvent.click(screen.getByRole("button", { name: "Artır" }))],
    ["−", () => fireEvent.click(screen.getByRole("button", { name: "Azalt" }))],
    ["TEMİZLE", () => fireEvent.click(screen.getByRole("button", { name: "TEMİZLE" }))],
    ["F4", () => fireEvent.keyDown(window, { key: "F4" })],
    ["F2 and a customer", async () => {
      await act(async () => fireEvent.keyDown(window, { key: "F2" }));
      const choice = screen.queryAllByTestId("customer-choice")[0];
      if (choice) fireEvent.click(choice);
    }],
    ["a second card payment", async () => {
      fireEvent.click(screen.getByRole("button", { name: /^KART/ }));
      await act(async () => fireEvent.keyDown(window, { key: "F11" }));
    }],
    ["leaving and returning to the counter", async () => {
      cleanup();
      await mount();
      expect(screen.getByTestId("terminal-wait").textContent).toBe("TERMİNAL BEKLENİYOR₺120.00");
      expect((screen.getByRole("button", { name: /^KART/ }) as HTMLButtonElement).disabled).toBe(true);
    }],
  ])("records the sale the terminal was sent after %s during the wait", async (_what, action) => {
    useBasketStore.getState().setSelectedCustomer("C1");
    await mount();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^KART/ })));
    await action();
    expect(useBasketStore.getState().basket.map((l) => [l.id, l.quantity])).toEqual([["P1", 1]]);
    expect(useBasketStore.getState().selectedCustomerId).toBe("C1");
    expect(commands()).toEqual(["trigger_pos_payment"]);
    expect(bridge.calls.find((c) => c.cmd === "trigger_pos_payment")!.args).toEqual({ amount: 120, paymentMethod: "CREDIT_CARD" });

    await act(async () => answer("APPROVED"));
    expect(commands()).toEqual(["trigger_pos_payment", "complete_sale"]);
    expect(sale()).toMatchObject({ customer_id: null, total_amount: 120, items: [{ product_id: "P1", quantity: 1 }] });
    expect(useBasketStore.getState()).toMatchObject({ basket: [], payment: null });
  });

  it("handles the answer with the counter closed, and opens again with no payment running", async () => {
    await mount();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^NAKİT/ })));
    cleanup();
    await act(async () => answer("ok"));
    expect(commands()).toEqual(["trigger_pos_payment", "complete_sale"]);
    await mount();
    expect(screen.queryByTestId("terminal-wait")).toBeNull();
    expect(screen.getByText("SEPET BOŞ")).toBeTruthy();
  });
});

describe("the payment keys", () => {
  it.each([
    ["the built-in keys", null, "NAKİTF12", "KARTF11"],
    ["a cash key of its own and no card key", { complete_payment_cash: "f8", complete_payment_card: "" }, "NAKİTF8", "KART"],
  ])("name %s on the buttons", async (_what, shortcuts, cash, card) => {
    bridge.answers.set("get_app_settings", () => ({ shortcuts }));
    await mount();
    expect(screen.getByRole("button", { name: /^NAKİT/ }).textContent).toBe(cash);
    expect(screen.getByRole("button", { name: /^KART/ }).textContent).toBe(card);
  });

  it("Escape closes the chooser, then the panel, and does nothing during a payment", async () => {
    bridge.answers.set("get_customers", () => customers);
    bridge.answers.set("trigger_pos_payment", () => new Promise(() => undefined));
    await mount();
    await act(async () => fireEvent.keyDown(window, { key: "F2" }));
    expect(screen.getByRole("dialog", { name: "Müşteri Seç" })).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Müşteri Seç" })).toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Ödeme Paneli" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Ödeme Paneli" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "TAHSİLATI BİTİR" })));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getByRole("dialog", { name: "Ödeme Paneli" })).toBeTruthy();
    expect(screen.getByTestId("terminal-wait")).toBeTruthy();
    useBasketStore.getState().endPayment();
  });

  it("reads the customers again each time the chooser opens", async () => {
    let balance = 0;
    bridge.answers.set("get_customers", () => [{ ...customers[1], balance }]);
    await mount();
    for (const shown of ["₺0.00", "₺301.79"]) {
      await act(async () => fireEvent.keyDown(window, { key: "F2" }));
      expect(screen.getByTestId("customer-choice").textContent).toContain(shown);
      fireEvent.keyDown(window, { key: "Escape" });
      balance = 301.79;
    }
  });
});
