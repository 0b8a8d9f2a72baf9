import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import {
  balance_view,
  customer_cards,
  customer_matches,
  form_copy,
  ledger_amount,
  ledger_label,
  ledger_summary,
  ledger_time,
  new_customer,
  payment_entry,
  type Customer,
  type CustomerLedgerEntry,
} from "./customer_logic";

const c = (over: Partial<Customer>): Customer => ({ id: "C", branch_id: "main", kind: "INDIVIDUAL", name: "ahmet yilmaz", tax_id: null, phone: null, email: null, balance: 0, risk_limit: 0, ...over });
const e = (kind: string, amount: number): CustomerLedgerEntry => ({ id: kind + amount, customer_id: "C", user_id: "admin", kind, amount, notes: null, created_at: "2025-03-14T07:30:05.123+00:00" });

describe("the summary cards", () => {
  it("sum only what customers owe and count as risky only those above a limit that is set", () => {
    const list = [
      c({ balance: -25 }),
      c({ balance: 300, risk_limit: 200 }),
      c({ balance: 1_000_000, risk_limit: 0 }),
      c({ balance: 100, risk_limit: 100 }),
      c({ balance: 0.1 }),
      c({ balance: 0.2 }),
    ];
    const cards = customer_cards(list);
    expect(cards.count).toBe(6);
    expect(cards.receivable.toFixed(2)).toBe("1000400.30");
    expect(cards.risky).toBe(1);
    expect(customer_cards([])).toEqual({ count: 0, receivable: 0, risky: 0 });
  });
});

describe("the search", () => {
  it.each([
    ["AHMET", c({}), true],
    ["yil", c({}), true],
    ["123", c({ tax_id: "9912345" }), true],
    ["123", c({ tax_id: "" }), false],
    ["123", c({ tax_id: null }), false],
    ["ab", c({ name: "Veli", tax_id: "AB12" }), false],
    ["AB", c({ name: "Veli", tax_id: "AB12" }), true],
    ["", c({}), true],
  ])("%j against %o is %s", (q, row, shown) => expect(customer_matches(row, q)).toBe(shown));
});

describe("balances", () => {
  it.each([
    [-25, "₺25.00", false],
    [250, "₺250.00", true],
    [0, "₺0.00", false],
    [99.999, "₺100.00", true],
    [undefined, "₺0.00", false],
  ])("%s shows %s, owing %s", (balance, text, owes) => expect(balance_view(balance)).toEqual({ text, owes }));
});

describe("the customer form", () => {
  it("starts a new customer in the user's branch with empty texts, and edits a copy with nulls made empty", () => {
    expect(new_customer(undefined)).toEqual({ id: "", name: "", tax_id: "", phone: "", email: "", branch_id: "", kind: "INDIVIDUAL", balance: 0, risk_limit: 0 });
    expect(new_customer("main").branch_id).toBe("main");
    const row = c({ tax_id: null, phone: "0532", balance: 40 });
    const copy = form_copy(row);
    expect(copy).toMatchObject({ tax_id: "", phone: "0532", email: "", balance: 40 });
    expect(row.tax_id).toBeNull();
  });
});

describe("the collection dialog", () => {
  it.each(["0", "", "abc", "-40", "0.00"])("sends nothing for the amount %j", (text) => {
    expect(payment_entry({ id: "C" }, "U", "PAYMENT", text, "")).toBeNull();
  });

  it("sends the typed amount under the signed-in user, empty notes as null and no id or time of its own", () => {
    expect(payment_entry({ id: "C" }, "U1", "DEBT", "12.5", "")).toEqual({ id: "", customer_id: "C", user_id: "U1", kind: "DEBT", amount: 12.5, notes: null, created_at: "" });
    expect(payment_entry({ id: "C" }, "U1", "PAYMENT", "100", "nakit")?.notes).toBe("nakit");
  });
});

describe("the ledger panel", () => {
  it("counts collections apart from sales and charges; other kinds only in the number of entries", () => {
    expect(ledger_summary([e("PAYMENT", 100), e("PAYMENT", 0.5), e("SALE", 30), e("DEBT", 250), e("payment", 7), e("REFUND", 3)])).toEqual({ count: 6, payments: "100.50", sales: "280.00" });
    expect(ledger_summary([])).toEqual({ count: 0, payments: "0.00", sales: "0.00" });
  });

  it.each([
    ["PAYMENT", "TAHSİLAT", "green", "- ₺100.00", "green"],
    ["SALE", "SATIŞ", "accent", "+ ₺100.00", "red"],
    ["DEBT", "BORÇLANDIRMA", "red", "+ ₺100.00", "red"],
    ["payment", "İŞLEM", "neutral", "+ ₺100.00", "neutral"],
  ])("labels %s as %s and its amount %s", (kind, label, tone, amount, amountTone) => {
    expect(ledger_label(kind)).toEqual({ label, tone });
    expect(ledger_amount({ kind, amount: 100 })).toEqual({ text: amount, tone: amountTone });
  });

  describe("in Turkish time", () => {
    beforeAll(() => {
      vi.stubEnv("TZ", "Europe/Istanbul");
    });
    afterAll(() => {
      vi.unstubAllEnvs();
    });
    it("shows the stamps of the native side and of the page in local time", () => {
      expect(ledger_time("2025-03-14T07:30:05.123+00:00")).toBe("14 Mart 2025 10:30");
      expect(ledger_time("2025-12-31T21:05:00.000Z")).toBe("1 Ocak 2026 00:05");
      expect(ledger_time("bozuk")).toBe("bozuk");
    });
  });
});
