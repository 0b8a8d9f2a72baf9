import { describe, expect, it } from "vitest";
import { dialog_method, lira, market_share, sale_number, settlement, short_method, table_method, whole_lira } from "./formatting";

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

  it("shows a dash for the market share on a day without sales", () => {
    expect(market_share(50, 200)).toBe("25.0");
    expect(market_share(300, 200)).toBe("150.0");
    expect(market_share(50, 0)).toBe("—");
    expect(market_share(0, 0)).toBe("—");
  });

  it.each([
    ["lira", lira, 61.25, "₺61.25"],
    ["lira", lira, 0, "₺0.00"],
    ["lira", lira, 19.5, "₺19.50"],
    ["whole_lira", whole_lira, 120 * 1.24, "₺149"],
    ["whole_lira", whole_lira, 0, "₺0"],
    ["whole_lira", whole_lira, 99.49, "₺99"],
  ])("%s writes %d with the lira sign in front as %s", (_name, format, n, text) => {
    expect(format(n)).toBe(text);
  });
});
