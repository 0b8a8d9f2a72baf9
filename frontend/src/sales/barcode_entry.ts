// Parsing of the counter's barcode field and the quantities of weighed goods.

export type BarcodeInput =
  | { ok: true; multiplier: number; barcode: string; prefixed: boolean }
  | { ok: false; error: string };

export const QUANTITY_PREFIX_ERROR = "Miktar öneki pozitif bir sayı olmalıdır (örnek: 3*barkod).";

// "N*barcode" multiplies the line by N; a text with no "*", or with more than one, is a barcode
// as it stands (untrimmed).
export function parse_barcode_input(text: string): BarcodeInput {
  const pieces = text.split("*");
  if (!text.includes("*") || pieces.length !== 2) {
    return { ok: true, multiplier: 1, barcode: text, prefixed: false };
  }
  const prefix = pieces[0].trim();
  // Digits with an optional fraction only: no sign, no text, no zero.
  if (!/^(\d+(\.\d*)?|\.\d+)$/.test(prefix)) return { ok: false, error: QUANTITY_PREFIX_ERROR };
  const multiplier = Number(prefix);
  if (!Number.isFinite(multiplier) || multiplier <= 0) return { ok: false, error: QUANTITY_PREFIX_ERROR };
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
