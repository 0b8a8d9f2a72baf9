// Display rules shared by the dashboard, the reports and the sale detail dialog.

export function sale_number(id: string, digits: 6 | 8): string {
  return "#" + id.slice(-digits).toUpperCase();
}

// The dashboard's and the quick view's short form; a sale on account took no money yet.
export function short_method(method: string): string {
  if (method === "CASH") return "NAKİT";
  return method === "ACCOUNT" ? "CARİ" : "KART";
}

// The quick view's word under the amount: collected now, or owed on the customer's account.
export function settlement(method: string): string {
  return method === "ACCOUNT" ? "Cariye Yazıldı" : "Tahsil Edildi";
}

// The history's customer column: a sale without a customer is a retail sale at once; a sale with
// one shows its name once the customers are in (`names` null before: nothing, not a wrong
// "Perakende").
export function customer_cell(customerId: string | null | undefined, names: ReadonlyMap<string, string> | null): string {
  if (!customerId) return "Perakende";
  if (!names) return "";
  return names.get(customerId) ?? "Perakende";
}

export function table_method(method: string): string {
  if (method === "CASH") return "NAKİT";
  return method === "CREDIT_CARD" ? "KREDİ KARTI" : "CARİ";
}

export function dialog_method(method: string): string {
  if (method === "CASH") return "NAKİT";
  return method === "CREDIT_CARD" ? "KREDİ KARTI" : "CARİ / BORÇ";
}

// A product's share of today's revenue; "—" on a day without sales instead of a non-finite number.
export function market_share(revenue: number, todayRevenue: number): string {
  const s = (revenue / todayRevenue) * 100;
  return todayRevenue === 0 || !Number.isFinite(s) ? "—" : s.toFixed(1);
}

export function hh_mm(iso: string): string {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? "" : d.toLocaleTimeString("tr-TR", { hour: "2-digit", minute: "2-digit" });
}
