import { afterEach, describe, expect, it, vi } from "vitest";
import {
  amount_text,
  category_options,
  date_text,
  description_text,
  expense_form_error,
  expense_form_state,
  expense_payload,
  finance_totals,
  is_income,
  kind_tone,
  shown_rows,
  type Expense,
  type HistoryEntry,
} from "./finance_logic";

const expense = (over: Partial<Expense>): Expense => ({ id: "E", branch_id: "main", category: "Kira", amount: 100, description: "Nisan", date: "2025-03-01T00:00:00.000Z", ...over });
const entry = (over: Partial<HistoryEntry>): HistoryEntry => ({ id: "H", kind: "SALE", category: "Satış", amount: 10, description: "CASH", date: "2025-03-01T10:00:00+00:00", ...over });

describe("the shown rows", () => {
  const rows = [
    entry({ id: "1", category: "Satış", description: "CASH" }),
    entry({ id: "2", kind: "EXPENSE", category: "Elektrik Faturası", description: "Mart" }),
    entry({ id: "3", kind: "PAYMENT_IN", category: "Müşteri Tahsilat", description: null }),
  ];

  it.each([
    ["", ["1", "2", "3"]],
    ["cash", ["1"]],
    ["FATURA", ["2"]],
    ["mart", ["2"]],
    ["tahsilat", ["3"]],
    ["yok", []],
  ])("with the search %j keep the rows whose category or description contains it, ignoring case", (q, ids) => {
    expect(shown_rows(rows, q).map((r) => r.id)).toEqual(ids);
  });

  it("count a missing description as empty rather than failing on it", () => {
    expect(shown_rows(rows, "null")).toEqual([]);
  });

  it.each([
    ["CASH", "NAKİT"],
    ["CREDIT_CARD", "KREDİ KARTI"],
    ["ACCOUNT", "CARİ"],
    ["ORDER", "ORDER"],
  ])("show a sale paid %s as %s and find it by that text", (method, text) => {
    const sale = entry({ id: "S", description: method });
    expect(description_text(sale)).toBe(text);
    expect(shown_rows([sale], text.toLocaleLowerCase("tr-TR")).map((r) => r.id)).toEqual(["S"]);
  });

  it("leave the description of every other row as it stands", () => {
    expect(description_text(entry({ kind: "EXPENSE", description: "CASH" }))).toBe("CASH");
    expect(description_text(entry({ kind: "PAYMENT_IN", description: null }))).toBe("");
  });
});

describe("the cards", () => {
  it("set today's revenue against the expenses of every date", () => {
    const t = finance_totals(500, [expense({ amount: 200, date: "2024-01-01T00:00:00.000Z" }), expense({ amount: 400, date: "2024-02-01T00:00:00.000Z" })]);
    expect(t).toEqual({ revenue: 500, expenses: 600, net: -100 });
  });

  it("show nothing spent and no revenue as zero", () => {
    expect(finance_totals(0, [])).toEqual({ revenue: 0, expenses: 0, net: 0 });
  });
});

describe("the kinds of money movement", () => {
  it.each([
    ["SALE", true, "+1.234,50 TL", "text-emerald-500"],
    ["PAYMENT_IN", true, "+1.234,50 TL", "text-emerald-500"],
    ["EXPENSE", false, "-1.234,50 TL", "text-red-500"],
    ["PAYMENT_OUT", false, "-1.234,50 TL", "text-red-500"],
    ["sale", false, "-1.234,50 TL", "text-red-500"],
    [undefined, false, "-1.234,50 TL", "text-red-500"],
  ])("%s counts as income: %s, and its amount reads %s in %s", (kind, income, text, tone) => {
    expect(is_income(kind)).toBe(income);
    expect(amount_text(kind, 1234.5)).toBe(text);
    expect(kind_tone(kind)).toBe(tone);
  });

  it("keeps a third decimal and never more", () => {
    expect(amount_text("SALE", 1.2345)).toBe("+1,235 TL");
  });
});

describe("the dates", () => {
  afterEach(() => {
    vi.unstubAllEnvs();
  });

  it("show a stored midnight in the local time zone, two digits each", () => {
    vi.stubEnv("TZ", "Europe/Istanbul");
    expect(date_text("2025-03-14T00:00:00.000Z")).toBe("14.03.2025 03:00");
    expect(date_text("2025-03-14T21:05:09.5+00:00")).toBe("15.03.2025 00:05");
  });

  it("leave a text that is no time as it is", () => {
    expect(date_text("dün")).toBe("dün");
  });
});

describe("the expense form", () => {
  it("proposes today's UTC date, the first category and the default branch for a new expense", () => {
    // 00:30 in Turkey is still the day before in UTC.
    const now = new Date("2025-03-14T21:30:00.000Z");
    expect(expense_form_state(null, [{ id: "a", name: "Kira" }, { id: "b", name: "Fatura" }], now)).toEqual({
      id: "",
      branch_id: "default",
      category: "Kira",
      amount: "",
      description: "",
      date: "2025-03-14",
    });
    expect(expense_form_state(null, [], now).category).toBe("Diğer");
  });

  it("copies an expense to edit with its amount as text and its day", () => {
    const s = expense_form_state(expense({ id: "X", amount: 12.5, date: "2025-03-14T00:00:00.000Z" }), []);
    expect(s).toMatchObject({ id: "X", branch_id: "main", amount: "12.5", date: "2025-03-14" });
  });

  it.each(["", " ", "0", "-5", "abc"])("refuses the amount %j", (amount) => {
    expect(expense_form_error({ ...expense_form_state(null, []), amount })).toBe("Geçerli bir tutar giriniz.");
  });

  it("sends the amount as a number and the day as midnight UTC", () => {
    const s = { ...expense_form_state(null, [], new Date("2025-03-14T08:00:00Z")), amount: "250.75", description: "Su" };
    expect(expense_form_error(s)).toBeNull();
    expect(expense_payload(s)).toEqual({ id: "", branch_id: "default", category: "Diğer", amount: 250.75, description: "Su", date: "2025-03-14T00:00:00.000Z" });
  });

  it("offers the category names, and keeps an edited expense's own name when it is no longer among them", () => {
    const cats = [{ id: "a", name: "Kira" }];
    expect(category_options(cats, "Kira")).toEqual(["Kira"]);
    expect(category_options(cats, "Eski")).toEqual(["Kira", "Eski"]);
    expect(category_options([], "Diğer")).toEqual(["Diğer"]);
  });
});
