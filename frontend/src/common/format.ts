// Display and input rules the party, finance and service screens share.

// "₺1500.00": decimal point, no grouping (customer and service screens).
export function lira(n: number): string {
  return "₺" + n.toFixed(2);
}

const tr0 = new Intl.NumberFormat("tr-TR", { minimumFractionDigits: 0, maximumFractionDigits: 3 });
const tr2 = new Intl.NumberFormat("tr-TR", { minimumFractionDigits: 2, maximumFractionDigits: 3 });

// Turkish grouping and decimal comma, at most three decimals: "1.234,5" or, with
// minDecimals 2, "1.234,50".
export function tr_number(n: number, minDecimals: 0 | 2 = 0): string {
  return (minDecimals === 2 ? tr2 : tr0).format(n);
}

// "1.234,50 TL" / "1.234,5 TL".
export function tr_lira(n: number, minDecimals: 0 | 2 = 0): string {
  return tr_number(n, minDecimals) + " TL";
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
