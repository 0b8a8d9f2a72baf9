import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { card_balance, draft_of, ledger_entry, ledger_time, ledger_view, new_draft, record_of, SUPPLIER_CATEGORIES, supplier_matches, total_debt_text, type Supplier } from "./supplier_logic";

const s = (over: Partial<Supplier>): Supplier => ({ id: "S", branch_id: "main", company_name: "Anadolu Dağıtım", contact_name: null, phone: null, balance: 0, category: null, ...over });

describe("the supplier cards", () => {
  it.each([
    [[150, -50], "100,00 TL"],
    [[1234.5], "1.234,50 TL"],
    [[0.1234], "0,123 TL"],
    [[], "0,00 TL"],
    [[-80], "-80,00 TL"],
  ])("balances %j total %s", (balances, text) => {
    expect(total_debt_text(balances.map((b) => s({ balance: b })))).toBe(text);
  });

  it("counts a missing balance as 0", () => {
    expect(total_debt_text([s({ balance: 60 }), { ...s({}), balance: undefined as unknown as number }])).toBe("60,00 TL");
    expect(card_balance({ balance: undefined as unknown as number })).toEqual({ text: "0 TL", owed: false });
  });

  it.each([
    [60, "60 TL", true],
    [1234.5, "1.234,5 TL", true],
    [0, "0 TL", false],
    [-50, "-50 TL", false],
  ])("a card with balance %s shows %s, owed %s", (balance, text, owed) => expect(card_balance({ balance })).toEqual({ text, owed }));
});

describe("the search", () => {
  it.each([
    ["gıda", s({ category: "Gıda & İçecek" }), true],
    ["anadolu", s({}), true],
    ["mehmet", s({ contact_name: "Mehmet Demir" }), true],
    ["temizlik", s({ category: null }), false],
    ["xyz", s({ contact_name: "Ali", category: "Diğer" }), false],
    ["", s({}), true],
  ])("%j against %o is %s", (q, row, shown) => expect(supplier_matches(row, q)).toBe(shown));
});

describe("the supplier form", () => {
  it("starts a new supplier in the first category with the balance text 0", () => {
    expect(new_draft()).toEqual({ id: "", branch_id: "default", company_name: "", contact_name: "", phone: "", balance: "0", category: "Gıda & İçecek" });
    expect(SUPPLIER_CATEGORIES).toHaveLength(8);
  });

  it("edits the balance as text and sends it as a number, 0 when it is none", () => {
    const d = draft_of(s({ balance: 12.5 }));
    expect(d.balance).toBe("12.5");
    expect(record_of(d).balance).toBe(12.5);
    expect(record_of({ ...d, balance: "" }).balance).toBe(0);
    expect(record_of({ ...d, balance: "abc" }).balance).toBe(0);
    expect(draft_of({ ...s({}), balance: undefined as unknown as number }).balance).toBe("0");
  });
});

describe("the ledger dialog", () => {
  it.each([
    ["PAYMENT", 40, "Ödeme Yapıldı", "-₺40", true],
    ["DEBT", 1234.5, "Borçlanıldı (Alım)", "+₺1.234,5", false],
    ["payment", 2, "Borçlanıldı (Alım)", "+₺2", false],
  ])("shows a %s of %s as %s %s", (kind, amount, label, text, paid) => expect(ledger_view({ kind, amount })).toEqual({ label, amount: text, paid }));

  it("sends the entry under the signed-in user, and under admin only when no one is signed in", () => {
    const now = new Date("2025-03-14T07:30:00.000Z");
    expect(ledger_entry("S", "01USER", "PAYMENT", "40", "", now)).toEqual({
      id: "",
      supplier_id: "S",
      user_id: "01USER",
      kind: "PAYMENT",
      amount: 40,
      notes: null,
      created_at: "2025-03-14T07:30:00.000Z",
    });
    expect(ledger_entry("S", null, "DEBT", "5.25", "fatura", now)).toMatchObject({ user_id: "admin", amount: 5.25, notes: "fatura" });
    expect(ledger_entry("S", "", "DEBT", "1", "", now)?.user_id).toBe("admin");
  });

  // A negative payment would raise what the shop owes.
  it.each(["0", "-40", "", "abc"])("sends nothing for the amount %j", (text) => {
    expect(ledger_entry("S", "U", "PAYMENT", text, "")).toBeNull();
  });

  describe("in Turkish time", () => {
    beforeAll(() => {
      vi.stubEnv("TZ", "Europe/Istanbul");
    });
    afterAll(() => {
      vi.unstubAllEnvs();
    });
    it("shows a stamp in local time", () => {
      expect(ledger_time("2025-03-14T21:30:00+00:00")).toBe("15 Mart 2025 00:30");
    });
  });
});
