import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useBasketStore } from "./basket_store";
import PaymentQuestion from "./PaymentQuestion";
import PosScreen from "./PosScreen";
import { reset_payment_follower } from "./payment";
import { install_bridge, type TableBridge } from "../common/test_bridge";
import { dialogs, element_sizes } from "../common/test_support";
import type { Product } from "../common/records";
import { wait_until } from "../test_wait";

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
let desk: Desk;

// The terminal's verdict as the native side reaches it.
type Verdict = { outcome: "approved" | "refused" | "timeout" | "unknown" | "failed"; message: string; reply?: string };
type SaleArg = { customer_id: string | null; payment_method: string; total_amount: number; items: Array<{ product_id: string; quantity: number; tax_amount: number; total_price: number }> };

// The native payment desk as the page meets it: one unfinished payment at a time, the verdict
// from the test's terminal, the sale recorded from the stored request.
interface Desk {
  terminal: (amount: number, method: string) => Verdict | Promise<Verdict>;
  record: (sale: SaleArg) => void;
  sales: SaleArg[];
  asked: number;
}

function install_desk(b: TableBridge): Desk {
  type View = { id: string; state: string; waiting: boolean; method: string; amount: number; outcome: string | null; message: string | null; reply: string | null; taken: boolean; error: string | null; sale_id: string | null; copy: unknown; created_at: string; sale: SaleArg; seen: boolean; asked: number };
  const d: Desk = { terminal: () => ({ outcome: "approved", message: "ok" }), record: () => undefined, sales: [], asked: 0 };
  let open: View | null = null;
  let n = 0;
  // While the terminal has it, the view tells how long it has waited and for how long it may.
  const view = () =>
    open
      ? { ...open, sale: undefined, seen: undefined, asked: undefined, waited_ms: open.waiting ? performance.now() - open.asked : null, reply_bound_ms: open.waiting ? 90000 : null }
      : null;
  // The event says only that something changed.
  const changed = () => b.emit("payment-changed", null);
  const record = (v: View, taken: boolean) => {
    try {
      d.record(v.sale);
    } catch (e) {
      // An approval is written with the failure; a payment recorded by the cashier keeps its state.
      Object.assign(v, v.state === "asked" ? { state: "approved", error: String(e), taken: true } : { error: String(e) });
      return;
    }
    d.sales.push(v.sale);
    Object.assign(v, { state: "recorded", sale_id: "S" + d.sales.length, taken, error: null });
  };
  b.answers.set("start_payment", (args) => {
    if (open) throw "Tamamlanmamış bir ödeme var; önce onu sonuçlandırın.";
    const sale = args.sale as SaleArg;
    const v: View = { id: "PAY" + ++n, state: "asked", waiting: true, method: sale.payment_method, amount: sale.total_amount, outcome: null, message: null, reply: null, taken: false, error: null, sale_id: null, copy: args.copy, created_at: "", sale, seen: false, asked: performance.now() };
    open = v;
    if (sale.payment_method === "ACCOUNT") {
      v.waiting = false;
      v.outcome = "none";
      record(v, false);
      return view();
    }
    d.asked++;
    void Promise.resolve(d.terminal(sale.total_amount, sale.payment_method)).then((verdict) => {
      Object.assign(v, { waiting: false, outcome: verdict.outcome, message: verdict.message, reply: verdict.reply ?? null });
      if (verdict.outcome === "approved") record(v, true);
      else if (v.method === "CASH") record(v, false);
      else v.state = "refused";
      changed();
    });
    return view();
  });
  b.answers.set("get_open_payment", () => view());
  b.answers.set("resolve_payment", (args) => {
    if (!open || open.id !== args.id) throw "Ödeme bulunamadı veya sonuçlandı.";
    if (args.action === "seen" && open.state === "recorded") open = null;
    else if (args.action === "cancel" && (open.state === "refused" || open.state === "asked")) open = null;
    // Without a verdict the terminal may have charged: recorded as its slip says, taken.
    else if (args.action === "record" && open.state !== "recorded") {
      record(open, open.state === "approved" || ["timeout", "unknown"].includes(open.outcome ?? ""));
      // A recording that failed answers the store's text, after the view has kept it.
      if (open.state !== "recorded") {
        changed();
        throw open.error;
      }
    } else throw "yanlış durum";
    changed();
    return view();
  });
  return d;
}

// The grid and the customer list need a size to show their rows.
element_sizes({ clientWidth: 640, clientHeight: 400 });

async function mount() {
  render(
    <>
      <PosScreen setActiveTab={() => undefined} />
      <PaymentQuestion />
    </>,
  );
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
    ["print_receipt", null],
  ] as const) {
    bridge.answers.set(cmd, () => v);
  }
  reset_payment_follower();
  desk = install_desk(bridge);
  useBasketStore.setState({ basket: [], total: 0, discount: 0, vatIncluded: true, taxRate: 20, selectedCustomerId: null, isPaymentModalOpen: false, payment: null });
  useBasketStore.getState().addToBasket(milk);
  Object.values(dialogs).forEach((f) => f.mockClear());
  printing.print_receipt_html.mockClear();
});
afterEach(cleanup);


// Until the page has done what the last change asks of it.
const until = wait_until;
const refused = (message: string): Verdict => ({ outcome: "failed", message });

describe("paying at the counter", () => {
  it("stops a card payment the terminal refused when the cashier keeps İptal, the focus's button", async () => {
    desk.terminal = () => ({ outcome: "refused", message: "GENERIC Hatası: DECLINED", reply: "DECLINED" });
    await mount();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^KART/ })));
    const question = await screen.findByRole("alertdialog", { name: "Ödeme Onaylanmadı" });
    expect(question.getAttribute("aria-modal")).toBe("true");
    expect(screen.getByText("Terminal ödemeyi onaylamadı. İşleme manuel (pos cihazı olmadan) devam edilip yerel yazıcıdan bilgi fişi kesilsin mi?")).toBeTruthy();
    expect(screen.getByTestId("payment-question-detail").textContent).toBe("Terminal yanıtı: DECLINED");
    // The wait stops when the question opens; Escape leaves it open.
    expect(screen.queryByTestId("terminal-wait")).toBeNull();
    expect(document.activeElement?.textContent).toBe("İptal");
    fireEvent.keyDown(question, { key: "Escape" });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getByRole("alertdialog")).toBeTruthy();
    await act(async () => fireEvent.click(document.activeElement!));
    await until(() => expect(useBasketStore.getState().payment).toBeNull());
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(desk.sales).toEqual([]);
    expect(useBasketStore.getState().basket).toHaveLength(1);
  });

  it("asks about a terminal that could not take the request, with its own text under the question", async () => {
    desk.terminal = () => refused("POS terminali kapalı (Ayarlar → Donanım & POS).");
    await mount();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^KART/ })));
    await screen.findByRole("alertdialog", { name: "Terminal Bağlantı Hatası" });
    expect(screen.getByText(/^Banka POS terminaline ulaşılamadı\./)).toBeTruthy();
    expect(screen.getByTestId("payment-question-detail").textContent).toBe("POS terminali kapalı (Ayarlar → Donanım & POS).");
    expect(document.activeElement?.textContent).toBe("İptal");
  });

  describe.each([
    ["a time-out", { outcome: "timeout", message: "POS İşlem Zaman Aşımı: Resource temporarily unavailable" } as Verdict, "Terminal 90 sn içinde yanıt vermedi. Terminal ₺120.00 tahsil etmiş olabilir: lütfen terminalin fişine bakın."],
    ["a broken reply", { outcome: "unknown", message: "GENERIC Hatası: eksik yanıt" } as Verdict, "Terminalin yanıtı eksik veya bozuk geldi. Terminal ₺120.00 tahsil etmiş olabilir: lütfen terminalin fişine bakın."],
  ])("after %s the terminal may have charged", (_what, verdict, text) => {
    beforeEach(() => {
      desk.terminal = () => verdict;
    });

    async function asked() {
      await mount();
      await act(async () => fireEvent.click(screen.getByRole("button", { name: /^KART/ })));
      return screen.findByRole("alertdialog", { name: "Ödeme Sonucu Bilinmiyor" });
    }

    it("asks the cashier to read the slip; no key answers, and nothing is charged again", async () => {
      const question = await asked();
      expect(screen.getByText(text)).toBeTruthy();
      expect(screen.getByTestId("payment-question-detail").textContent).toBe("Fiş ödemenin alındığını gösteriyorsa satışı kaydedin; göstermiyorsa ödemeyi kapatın.");
      expect(screen.getAllByRole("button").filter((b) => question.contains(b)).map((b) => b.textContent)).toEqual(["Ödeme Alınmadı", "Satışı Kaydet"]);
      expect(question.contains(document.activeElement) && document.activeElement?.tagName).toBe("DIV");
      for (let i = 0; i < 2; i++) {
        fireEvent.keyDown(document.activeElement!, { key: "Enter" });
        await act(async () => fireEvent.keyDown(window, { key: "F11" }));
      }
      await act(async () => fireEvent.click(screen.getByRole("button", { name: /^KART/ })));
      expect(screen.getByRole("alertdialog", { name: "Ödeme Sonucu Bilinmiyor" })).toBe(question);
      expect((screen.getByRole("button", { name: /^KART/ }) as HTMLButtonElement).disabled).toBe(true);
      expect(commands()).toEqual(["start_payment"]);
      expect(desk.asked).toBe(1);
    });

    it("Satışı Kaydet records the sale as the terminal's, with no local slip", async () => {
      await asked();
      await act(async () => fireEvent.click(screen.getByRole("button", { name: "Satışı Kaydet" })));
      await until(() => expect(useBasketStore.getState().payment).toBeNull());
      expect(commands()).toEqual(["start_payment", "resolve_payment", "resolve_payment"]);
      expect(bridge.calls.filter((c) => c.cmd === "resolve_payment").map((c) => c.args.action)).toEqual(["record", "seen"]);
      expect([desk.asked, desk.sales.length]).toEqual([1, 1]);
      expect(useBasketStore.getState().basket).toEqual([]);
      // No answer of the terminal to show: the success alone.
      expect(dialogs.show_toast.mock.calls).toEqual([["Satış başarıyla tamamlandı."]]);
    });

    it("Ödeme Alınmadı ends the payment with the basket kept, and the next KART asks again", async () => {
      await asked();
      await act(async () => fireEvent.click(screen.getByRole("button", { name: "Ödeme Alınmadı" })));
      await until(() => expect(useBasketStore.getState().payment).toBeNull());
      expect(desk.sales).toEqual([]);
      expect(useBasketStore.getState().basket).toHaveLength(1);
      await act(async () => fireEvent.click(screen.getByRole("button", { name: /^KART/ })));
      await screen.findByRole("alertdialog", { name: "Ödeme Sonucu Bilinmiyor" });
      expect(desk.asked).toBe(2);
    });
  });

  it("records a card payment continued without the terminal and prints the last sale", async () => {
    desk.terminal = () => refused("zaman aşımı");
    await mount();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^KART/ })));
    await act(async () => fireEvent.click(await screen.findByRole("button", { name: "Evet, Devam Et" })));
    await until(() => expect(dialogs.show_toast).toHaveBeenLastCalledWith("Satış başarıyla tamamlandı."));
    expect(commands()).toEqual(["start_payment", "resolve_payment", "resolve_payment", "print_receipt"]);
    expect(bridge.calls.find((c) => c.cmd === "print_receipt")!.args).toEqual({ saleId: "LAST" });
    expect(dialogs.show_toast).toHaveBeenCalledWith("Satış tamamlandı ve yerel fiş yazdırıldı.");
    expect(desk.sales).toHaveLength(1);
    expect(useBasketStore.getState().basket).toEqual([]);
  });

  it("keeps asking after a time-out whose Satışı Kaydet the store could not take, with the store's text", async () => {
    let locked = true;
    desk.record = () => {
      if (locked) throw "database is locked";
    };
    desk.terminal = () => ({ outcome: "timeout", message: "POS İşlem Zaman Aşımı: Resource temporarily unavailable" });
    await mount();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^KART/ })));
    await act(async () => fireEvent.click(await screen.findByRole("button", { name: "Satışı Kaydet" })));
    await until(() => expect(screen.getByTestId("payment-question-error").textContent).toBe("database is locked"));
    expect(screen.getByRole("alertdialog", { name: "Ödeme Sonucu Bilinmiyor" })).toBeTruthy();
    locked = false;
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Satışı Kaydet" })));
    await until(() => expect(useBasketStore.getState().payment).toBeNull());
    expect([desk.asked, desk.sales.length]).toEqual([1, 1]);
  });

  it.each([
    ["the terminal's approval", "İşlem Başarılı (GENERIC). Fiş ÖKC üzerinden kesildi.", "success"],
    ["a simulation, with a warning", "SİMÜLASYON MODU: GENERIC terminali üzerinden 120.00 TL CASH tahsilatı simüle edildi.", "warning"],
  ])("prints nothing when the terminal took the payment, and gives the success %s as its text", async (_what, message, icon) => {
    desk.terminal = () => ({ outcome: "approved", message });
    await mount();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^NAKİT/ })));
    await until(() => expect(useBasketStore.getState().payment).toBeNull());
    expect(commands()).toEqual(["start_payment", "resolve_payment"]);
    // One toast: no later message replaces the answer.
    expect(dialogs.show_toast.mock.calls).toEqual([[icon, "Satış başarıyla tamamlandı.", message]]);
  });

  it("gives the A4 receipt the VAT the sale stored, with the default rate for a 0 % product", async () => {
    desk.terminal = () => refused("kapalı");
    dialogs.ask_confirm.mockResolvedValue({ isConfirmed: true });
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "HIZLI FİŞ: AÇIK" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^NAKİT/ })));
    await until(() => expect(printing.print_receipt_html).toHaveBeenCalled());
    const [title, lines, amount, header, vat] = printing.print_receipt_html.mock.calls[0] as unknown as [string, unknown[], number, string, number];
    expect([title, lines.length, amount, header]).toEqual(["Satış Fişi", 1, 120, "QUORVEX POS"]);
    expect(vat).toBe(20);
    expect(vat).toBe(desk.sales[0].items[0].tax_amount);
  });

  it("keeps the charged payment until its sale is recorded: Tekrar Kaydet records it without the terminal", async () => {
    let locked = true;
    desk.record = () => {
      if (locked) throw "database is locked";
    };
    await mount();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^KART/ })));
    await screen.findByRole("alertdialog", { name: "Ödeme Hatası" });
    expect(screen.getByTestId("payment-question-detail").textContent).toBe("database is locked");
    expect((screen.getByRole("button", { name: /^KART/ }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByTestId("payment-question-retry")).toBeNull();
    // Still locked: asked again, nothing new charged, and the try is told with its time.
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Tekrar Kaydet" })));
    await screen.findByRole("alertdialog", { name: "Ödeme Hatası" });
    await until(() => expect(screen.getByTestId("payment-question-retry").textContent).toMatch(/^\d\d:\d\d:\d\d denemesi de başarısız: database is locked$/));
    locked = false;
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Tekrar Kaydet" })));
    await until(() => expect(useBasketStore.getState().payment).toBeNull());
    expect([desk.asked, desk.sales.length]).toEqual([1, 1]);
    expect(useBasketStore.getState().basket).toEqual([]);
  });

  it("starts a cash payment from a stored key and ignores it on an empty basket", async () => {
    bridge.answers.set("get_app_settings", () => ({ shortcuts: { complete_payment_cash: "F8" } }));
    await mount();
    await act(async () => fireEvent.keyDown(window, { key: "F8" }));
    await until(() => expect(useBasketStore.getState().payment).toBeNull());
    expect(commands()).toEqual(["start_payment", "resolve_payment"]);
    await act(async () => fireEvent.keyDown(window, { key: "F8" }));
    expect(commands()).toEqual(["start_payment", "resolve_payment"]);
  });
});

const customers = [
  { id: "C1", branch_id: "main", kind: "INDIVIDUAL", name: "Ayşe Yılmaz", tax_id: "11111111110", phone: null, email: null, balance: 50, risk_limit: 0 },
  { id: "C2", branch_id: "main", kind: "CORPORATE", name: "İnci Gıda Ltd.", tax_id: "4440001112", phone: null, email: null, balance: 0, risk_limit: 0 },
];

describe("the payment panel", () => {
  const sent = () => desk.sales[0];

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
    await until(() => expect(dialogs.show_toast).toHaveBeenLastCalledWith("Satış başarıyla tamamlandı."));
    expect(commands()).toEqual(["start_payment", "resolve_payment", "print_receipt"]);
    expect(desk.asked).toBe(0);
    expect(sent()).toMatchObject({ customer_id: "C2", payment_method: "ACCOUNT" });
    expect(useBasketStore.getState()).toMatchObject({ basket: [], selectedCustomerId: null, isPaymentModalOpen: false });
  });

  it("asks for the customer before a sale on account, and drops the customer for another method", async () => {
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
    await until(() => expect(useBasketStore.getState().payment).toBeNull());
    expect(commands()).toEqual(["start_payment", "resolve_payment"]);
    expect(sent()).toMatchObject({ customer_id: null, payment_method: "CASH" });

    // No customer chosen: TAHSİLATI BİTİR only opens the choice.
    act(() => useBasketStore.getState().addToBasket(milk));
    fireEvent.click(screen.getByRole("button", { name: "Ödeme Paneli" }));
    fireEvent.click(screen.getByRole("button", { name: /CARİ \/ BORÇ/ }));
    fireEvent.click(screen.getAllByRole("button", { name: "Kapat" }).at(-1)!);
    expect(screen.queryByRole("dialog", { name: "Müşteri Seç" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "TAHSİLATI BİTİR" }));
    expect(screen.getByRole("dialog", { name: "Müşteri Seç" })).toBeTruthy();
    expect(commands()).toEqual(["start_payment", "resolve_payment"]);
  });
});

describe("waiting for the terminal", () => {
  const cheese: Product = { ...milk, id: "P2", barcode: "870", name: "Peynir", sale_price: 1234.5 };
  let answer: (v: Verdict) => void = () => undefined;
  const approve = (message = "ok") => act(async () => answer({ outcome: "approved", message }));
  beforeEach(() => {
    bridge.answers.set("get_products", () => [milk, cheese]);
    bridge.answers.set("get_customers", () => customers);
    bridge.answers.set("search_product", (args) => [milk, cheese].find((p) => p.barcode === args.barcode) ?? null);
    desk.terminal = () => new Promise<Verdict>((resolve) => (answer = resolve));
  });
  const sale = () => desk.sales[0];

  it("shows the amount and disables the payment buttons until the terminal answers", async () => {
    await mount();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^NAKİT/ })));
    expect(screen.getByTestId("terminal-wait").textContent).toMatch(/^TERMİNAL BEKLENİYOR · \d+ \/ 90 sn₺120\.00$/);
    for (const name of [/^NAKİT/, /^KART/, /Ödeme Paneli/]) expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
    // A key press meanwhile starts no second payment.
    await act(async () => fireEvent.keyDown(window, { key: "F12" }));
    expect(commands()).toEqual(["start_payment"]);

    await approve();
    await until(() => expect(screen.queryByTestId("terminal-wait")).toBeNull());
    expect(commands()).toEqual(["start_payment", "resolve_payment"]);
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
      expect(screen.getByTestId("terminal-wait").textContent).toMatch(/^TERMİNAL BEKLENİYOR · \d+ \/ 90 sn₺120\.00$/);
      expect((screen.getByRole("button", { name: /^KART/ }) as HTMLButtonElement).disabled).toBe(true);
    }],
  ])("records the sale the terminal was sent after %s during the wait", async (_what, action) => {
    useBasketStore.getState().setSelectedCustomer("C1");
    await mount();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^KART/ })));
    await action();
    expect(useBasketStore.getState().basket.map((l) => [l.id, l.quantity])).toEqual([["P1", 1]]);
    expect(useBasketStore.getState().selectedCustomerId).toBe("C1");
    expect(commands()).toEqual(["start_payment"]);
    expect(desk.asked).toBe(1);

    await approve("APPROVED");
    await until(() => expect(useBasketStore.getState()).toMatchObject({ basket: [], payment: null }));
    expect(commands()).toEqual(["start_payment", "resolve_payment"]);
    expect(sale()).toMatchObject({ customer_id: null, payment_method: "CREDIT_CARD", total_amount: 120, items: [{ product_id: "P1", quantity: 1 }] });
  });

  it("takes a scan without looking it up: a warning, the code kept selected; once the payment ended Enter adds it", async () => {
    await mount();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^KART/ })));
    const field = screen.getByLabelText("Barkod") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "870" } });
    await act(async () => fireEvent.keyDown(field, { key: "Enter" }));
    expect(dialogs.show_toast).toHaveBeenLastCalledWith("warning", "Ödeme sürüyor: sepete ürün eklenemez.");
    expect([field.value, document.activeElement === field, field.selectionStart, field.selectionEnd]).toEqual(["870", true, 0, 3]);
    expect(bridge.calls.some((c) => c.cmd === "search_product")).toBe(false);
    expect(useBasketStore.getState().basket.map((l) => l.id)).toEqual(["P1"]);

    await approve();
    await until(() => expect(useBasketStore.getState()).toMatchObject({ basket: [], payment: null }));
    await act(async () => fireEvent.keyDown(field, { key: "Enter" }));
    await until(() => expect(useBasketStore.getState().basket.map((l) => [l.id, l.quantity])).toEqual([["P2", 1]]));
    expect(field.value).toBe("");
  });

  it("handles the answer with the counter closed, and opens again with no payment running", async () => {
    await mount();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^NAKİT/ })));
    cleanup();
    await approve();
    await until(() => expect(commands()).toEqual(["start_payment", "resolve_payment"]));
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

  // A key pressed goes to the focused element and bubbles up from there.
  const escape = () => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });

  it("Escape closes the chooser, then the panel, and does nothing during a payment", async () => {
    bridge.answers.set("get_customers", () => customers);
    desk.terminal = () => new Promise(() => undefined);
    await mount();
    await act(async () => fireEvent.keyDown(window, { key: "F2" }));
    expect(screen.getByRole("dialog", { name: "Müşteri Seç" })).toBeTruthy();
    escape();
    expect(screen.queryByRole("dialog", { name: "Müşteri Seç" })).toBeNull();
    escape();
    expect(screen.queryByRole("dialog", { name: "Ödeme Paneli" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Ödeme Paneli" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "TAHSİLATI BİTİR" })));
    escape();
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
      // The chooser, then the panel: no shortcut acts while either shows.
      escape();
      escape();
      balance = 301.79;
    }
  });
});

describe("the barcode field", () => {
  beforeEach(() => {
    bridge.answers.set("search_product", (args) => (args.barcode === milk.barcode ? milk : null));
  });

  it("after an unknown code gives the focus back with the code selected, so the next scan replaces it", async () => {
    await mount();
    const field = screen.getByLabelText("Barkod") as HTMLInputElement;
    field.focus();
    fireEvent.change(field, { target: { value: "1234" } });
    await act(async () => fireEvent.keyDown(field, { key: "Enter" }));
    expect(dialogs.show_error).toHaveBeenCalledWith("Ürün Bulunamadı", "Bu barkoda ait ürün sistemde kayıtlı değil.");
    // The stand-in messages close at once: the focus is back.
    expect([field.value, document.activeElement === field, field.selectionStart, field.selectionEnd]).toEqual(["1234", true, 0, 4]);
    expect(useBasketStore.getState().basket.map((l) => [l.id, l.quantity])).toEqual([["P1", 1]]);
  });

  it("looks a code up once for a held Enter", async () => {
    await mount();
    const field = screen.getByLabelText("Barkod");
    fireEvent.change(field, { target: { value: "869" } });
    await act(async () => {
      fireEvent.keyDown(field, { key: "Enter" });
      fireEvent.keyDown(field, { key: "Enter", repeat: true });
    });
    await until(() => expect(useBasketStore.getState().basket.map((l) => [l.id, l.quantity])).toEqual([["P1", 2]]));
    expect(bridge.calls.filter((c) => c.cmd === "search_product")).toHaveLength(1);
  });
});
