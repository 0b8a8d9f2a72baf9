import { describe, expect, it } from "vitest";
import { customer_cell, dialog_method, market_share, sale_number, settlement, short_method, table_method } from "./formatting";

describe("report formatting", () => {
  it("numbers a sale by the last characters of its id in capitals", () => {
    expect(sale_number("01hqz8abcdefgh", 6)).toBe("#CDEFGH");
    expect(sale_number("01hqz8abcdefgh", 8)).toBe("#ABCDEFGH");
  });

  it("names the payment methods as each place does", () => {
    expect(["CASH", "CREDIT_CARD", "ACCOUNT", "ORDER"].map(short_method)).toEqual(["NAKİT", "KART", "CARİ", "KART"]);
    expect(["CASH", "CREDIT_CARD", "ACCOUNT"].map(settlement)).toEqual(["Tahsil Edildi", "Tahsil Edildi", "Cariye Yazıldı"]);
    expect(["CASH", "CREDIT_CARD", "ACCOUNT"].map(table_method)).toEqual(["NAKİT", "KREDİ KARTI", "CARİ"]);
    expect(["CASH", "CREDIT_CARD", "ACCOUNT"].map(dialog_method)).toEqual(["NAKİT", "KREDİ KARTI", "CARİ / BORÇ"]);
  });

  it.each<[string, string | null, boolean, string]>([
    ["a retail sale before the customers are in", null, false, "Perakende"],
    ["a sale on account before the customers are in", "C1", false, ""],
    ["a sale on account once they are in", "C1", true, "Ayşe Yılmaz"],
    ["a sale whose customer is gone", "C9", true, "Perakende"],
  ])("names the history's customer: %s", (_what, id, customersIn, shown) => {
    expect(customer_cell(id, customersIn ? new Map([["C1", "Ayşe Yılmaz"]]) : null)).toBe(shown);
  });

  it("shows a dash for the market share on a day without sales", () => {
    expect(market_share(50, 200)).toBe("25.0");
    expect(market_share(300, 200)).toBe("150.0");
    expect(market_share(50, 0)).toBe("—");
    expect(market_share(0, 0)).toBe("—");
  });
});
