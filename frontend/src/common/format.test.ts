import { describe, expect, it } from "vitest";
import { date_to_iso, initials, iso_to_date, lira, random_id, tr_lira, utc_today } from "./format";

describe("money texts", () => {
  // The forms that do not depend on the web view's locale; the user's own format is checked
  // through the reports screen in the browser, under a Turkish and an English locale.
  it.each([
    [1500, "fixed", "₺1500.00"],
    [-25, "fixed", "₺-25.00"],
    [0.005, "fixed", "₺0.01"],
    [61.25, "fixed", "₺61.25"],
    [19.5, "fixed", "₺19.50"],
    [0, "fixed", "₺0.00"],
    [1802202.438, "tr2", "₺1.802.202,438"],
    [44502.4, "tr2", "₺44.502,40"],
    [999999999.99, "tr2", "₺999.999.999,99"],
    [0, "tr2", "₺0,00"],
    [120 * 1.24, "whole", "₺149"],
    [99.49, "whole", "₺99"],
    [0, "whole", "₺0"],
  ] as const)("lira(%s, %s) is %s", (n, form, text) => expect(lira(n, form)).toBe(text));

  it.each([
    [1234.5, 0, "1.234,5 TL"],
    [1234.5, 2, "1.234,50 TL"],
    [60, 0, "60 TL"],
    [60, 2, "60,00 TL"],
    [17500, 0, "17.500 TL"],
    [-100, 2, "-100,00 TL"],
    [0.1234, 0, "0,123 TL"],
  ] as const)("tr_lira(%s, %s) is %s", (n, min, text) => expect(tr_lira(n, min)).toBe(text));
});

describe("dates of the forms", () => {
  it("takes today from UTC, so a Turkish night still proposes yesterday", () => {
    expect(utc_today(new Date("2025-03-14T23:30:00.000Z"))).toBe("2025-03-14");
  });
  it("sends a day as its UTC midnight and reads it back", () => {
    expect(date_to_iso("2025-03-01")).toBe("2025-03-01T00:00:00.000Z");
    expect(iso_to_date("2025-03-01T00:00:00.000Z", "x")).toBe("2025-03-01");
    expect(iso_to_date("", "2025-01-01")).toBe("2025-01-01");
    expect(iso_to_date(null, "2025-01-01")).toBe("2025-01-01");
  });
});

describe("screen-made ids and initials", () => {
  it("makes nine base-36 characters that differ between calls", () => {
    const ids = new Set(Array.from({ length: 200 }, random_id));
    expect(ids.size).toBe(200);
    for (const id of ids) expect(id).toMatch(/^[0-9a-z]{9}$/);
  });
  it.each([
    ["Ayşe", "A"],
    ["Ali Rıza Demir", "AR"],
    ["  ismail  kaya ", "İK"],
  ])("initials of %j are %s", (name, text) => expect(initials(name)).toBe(text));
});
