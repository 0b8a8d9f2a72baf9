// Parsing of the counter's barcode field and the quantities of weighed goods.

// Every text parses; the refusal stays in the type for callers that still test it.
export type BarcodeInput =
  | { ok: true; multiplier: number; barcode: string; prefixed: boolean }
  | { ok: false; error: string };

// The decimal number the text starts with (blanks before it allowed), as a scanner-side
// prefix reads: "3abc" is 3, "2,5" is 2, "abc" is none.
const LEADING_NUMBER = /^\s*([+-]?(?:\d+(?:\.\d*)?|\.\d+))/;

// "N*barcode" multiplies the line by N; a text with no "*", or with more than one, is a barcode
// as it stands (untrimmed). A prefix that gives no number, or one not above 0, counts 1: a line
// never gets a zero or negative quantity.
export function parse_barcode_input(text: string): BarcodeInput {
  const pieces = text.split("*");
  if (pieces.length !== 2) return { ok: true, multiplier: 1, barcode: text, prefixed: false };
  const found = LEADING_NUMBER.exec(pieces[0]);
  const n = found ? Number(found[1]) : NaN;
  const multiplier = Number.isFinite(n) && n > 0 ? n : 1;
  return { ok: true, multiplier, barcode: pieces[1].trim(), prefixed: true };
}

export function is_weighed_unit(unit: string | null | undefined): boolean {
  const u = (unit ?? "").toLowerCase();
  return u === "kg" || u === "gr" || u === "gram";
}

// Net weight on the scale less the screen's tare and the product's own packaging, never below 0.
export function weighed_quantity(scaleValue: number, activeTare: number, productTare: number | null | undefined, multiplier = 1): number {
  return Math.max(0, (scaleValue - activeTare - (productTare || 0)) * multiplier);
}
