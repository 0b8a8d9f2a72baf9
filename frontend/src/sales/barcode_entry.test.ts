import { describe, expect, it } from "vitest";
import { is_weighed_unit, parse_barcode_input, weighed_quantity } from "./barcode_entry";

describe("the barcode field", () => {
  // [text, multiplier, barcode looked up, prefixed]
  it.each([
    ["3*8690000000011", 3, "8690000000011", true],
    ["2.5* X ", 2.5, "X", true],
    [" 4 *X", 4, "X", true],
    [".5*X", 0.5, "X", true],
    // The number at the start of the first piece, whatever follows it.
    ["3abc*X", 3, "X", true],
    ["2,5*8690000000011", 2, "8690000000011", true],
    // No number, zero or a negative one: one of the product.
    ["abc*8690000000011", 1, "8690000000011", true],
    ["*X", 1, "X", true],
    ["0*8690000000011", 1, "8690000000011", true],
    ["0.0*X", 1, "X", true],
    ["-2*8690000000011", 1, "8690000000011", true],
    ["Infinity*X", 1, "X", true],
    // No "*", or more than one: the whole text, stars and blanks included.
    ["8690000000011", 1, "8690000000011", false],
    [" 869 ", 1, " 869 ", false],
    ["1*2*3", 1, "1*2*3", false],
  ] as const)("%j counts %d of %j", (text, multiplier, barcode, prefixed) => {
    expect(parse_barcode_input(text)).toEqual({ ok: true, multiplier, barcode, prefixed });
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
