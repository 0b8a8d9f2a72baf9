import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useBasketStore } from "./basket_store";
import PosScreen from "./PosScreen";
import { install_bridge, type TableBridge } from "../common/test_bridge";
import type { Product } from "../common/records";

const dialogs = vi.hoisted(() => ({
  show_toast: vi.fn(),
  show_error: vi.fn(() => Promise.resolve({})),
  show_success: vi.fn(() => Promise.resolve({})),
  ask_confirm: vi.fn(),
}));
vi.mock("../shell/dialogs", () => dialogs);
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
  useBasketStore.setState({ basket: [], total: 0, discount: 0, vatIncluded: true, taxRate: 20 });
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
