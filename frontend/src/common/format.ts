// Display and input rules the party, finance and service screens share.

const tr0 = new Intl.NumberFormat("tr-TR", { minimumFractionDigits: 0, maximumFractionDigits: 3 });
const tr2 = new Intl.NumberFormat("tr-TR", { minimumFractionDigits: 2, maximumFractionDigits: 3 });
// The user's own number format (the web view's locale), at most three decimals.
const user0 = new Intl.NumberFormat(undefined, { minimumFractionDigits: 0, maximumFractionDigits: 3 });
const user2 = new Intl.NumberFormat(undefined, { minimumFractionDigits: 2, maximumFractionDigits: 3 });
const userWhole = new Intl.NumberFormat(undefined, { maximumFractionDigits: 0 });

// How the number after "₺" is written:
// - "fixed": two decimals with a point, no grouping ("₺1500.00"): the counter, stock, customer
//   and service screens and the figures given "with 2 decimals";
// - "user": the user's number format ("₺1.500,5" in Turkish);
// - "user2": the user's number format with at least two decimals ("₺1.500,50");
// - "whole": the user's number format rounded to whole lira ("₺1.501");
// - "tr2": Turkish format with at least two decimals, whatever the user's ("₺1.500,50").
export type LiraForm = "fixed" | "user" | "user2" | "whole" | "tr2";

// Every amount shown with the lira sign in front goes through here.
export function lira(n: number, form: LiraForm = "fixed"): string {
  switch (form) {
    case "fixed":
      return "₺" + n.toFixed(2);
    case "user":
      return "₺" + user0.format(n);
    case "user2":
      return "₺" + user2.format(n);
    case "whole":
      return "₺" + userWhole.format(n);
    case "tr2":
      return "₺" + tr2.format(n);
  }
}

// Turkish grouping and decimal comma, at most three decimals: "1.234,5" or, with
// minDecimals 2, "1.234,50".
export function tr_number(n: number, minDecimals: 0 | 2 = 0): string {
  return (minDecimals === 2 ? tr2 : tr0).format(n);
}

// "1.234,50 TL" / "1.234,5 TL".
export function tr_lira(n: number, minDecimals: 0 | 2 = 0): string {
  return tr_number(n, minDecimals) + " TL";
}

// A typed number (parseFloat of the text), or 0 when the text is not one.
export function number_of(text: string): number {
  const n = parseFloat(text);
  return Number.isNaN(n) ? 0 : n;
}

// Today's date in UTC as yyyy-mm-dd: the default of the forms' date fields.
export function utc_today(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

// A form's yyyy-mm-dd sent as the start of that day in UTC.
export function date_to_iso(day: string): string {
  return `${day}T00:00:00.000Z`;
}

// The date part of a stored stamp ("2025-03-14T00:00:00.000Z" -> "2025-03-14"), or the
// fallback when there is none.
export function iso_to_date(stamp: string | null | undefined, fallback: string): string {
  if (!stamp) return fallback;
  const day = stamp.split("T")[0];
  return day === "" ? fallback : day;
}

// Nine lower-case base-36 characters from the system's random source, for the ids of
// categories made on screen.
export function random_id(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(9));
  return Array.from(bytes, (b) => (b % 36).toString(36)).join("");
}

// The first letter of each word, upper-cased, at most `max` of them.
export function initials(name: string, max = 2): string {
  return name
    .split(/\s+/)
    .filter((w) => w !== "")
    .slice(0, max)
    .map((w) => w[0].toLocaleUpperCase("tr-TR"))
    .join("");
}
