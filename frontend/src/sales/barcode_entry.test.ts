import { describe, expect, it } from "vitest";
import { is_weighed_unit, parse_barcode_input, QUANTITY_PREFIX_ERROR, weighed_quantity } from "./barcode_entry";

describe("the barcode field", () => {
  it("reads an N* prefix and leaves other texts whole", () => {
    const cases: Array<[string, number, string, boolean]> = [
      ["3*8690000000011", 3, "8690000000011", true],
      ["2.5* X ", 2.5, "X", true],
      ["8690000000011", 1, "8690000000011", false],
      [" 869 ", 1, " 869 ", false],
      ["1*2*3", 1, "1*2*3", false],
    ];
    for (const [text, multiplier, barcode, prefixed] of cases) {
      expect(parse_barcode_input(text), text).toEqual({ ok: true, multiplier, barcode, prefixed });
    }
  });

  it("refuses a prefix that is not a positive number", () => {
    for (const text of ["0*X", "-2*X", "ab*X", "*X", "3abc*X", "0.0*X", "Infinity*X"]) {
      expect(parse_barcode_input(text), text).toEqual({ ok: false, error: QUANTITY_PREFIX_ERROR });
    }
  });
});

describe("weighed goods", () => {
  it("recognise kg, gr and gram in any case", () => {
    expect(["kg", "Kg", "KG", "gr", "gram", "GRAM"].every(is_weighed_unit)).toBe(true);
    expect(["Adet", "Litre", "", "kilogram"].some(is_weighed_unit)).toBe(false);
  });

  it("take the scale less both tares, times the multiplier, never below zero", () => {
    expect(weighed_quantity(1.25, 0.05, 0.02)).toBeCloseTo(1.18, 9);
    expect(weighed_quantity(1.25, 0.05, 0.02, 2)).toBeCloseTo(2.36, 9);
    expect(weighed_quantity(1.25, 0, undefined)).toBe(1.25);
    expect(weighed_quantity(0.05, 0.05, 0.02)).toBe(0);
  });
});
