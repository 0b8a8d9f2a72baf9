import { lira } from "../common/format";

// Number fields store parseFloat of their text, or 0.
export function number_of(text: string): number {
  const n = parseFloat(text);
  return Number.isNaN(n) ? 0 : n;
}

export const tr_money = (n: number) => lira(n, "tr2");
