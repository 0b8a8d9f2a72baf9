import { number_of, tr_lira, tr_number } from "../common/format";

// Records as get_suppliers and get_supplier_ledger answer them.
export interface Supplier {
  id: string;
  branch_id: string;
  company_name: string;
  contact_name?: string | null;
  phone?: string | null;
  balance: number;
  category?: string | null;
}

export interface SupplierLedgerEntry {
  id: string;
  supplier_id: string;
  user_id: string;
  kind: string;
  amount: number;
  notes: string | null;
  created_at: string;
}

export const SUPPLIER_CATEGORIES = ["Gıda & İçecek", "Temizlik", "Elektronik", "Tekstil", "İnşaat & Yapı", "Kırtasiye", "Otomotiv", "Diğer"] as const;

// What the shop owes all suppliers together: credits reduce it.
export function total_debt_text(list: Supplier[]): string {
  return tr_lira(
    list.reduce((s, x) => s + (x.balance ?? 0), 0),
    2,
  );
}

export function card_balance(s: Pick<Supplier, "balance">): { text: string; owed: boolean } {
  const b = s.balance ?? 0;
  return { text: tr_lira(b), owed: b > 0 };
}

export function supplier_matches(s: Supplier, q: string): boolean {
  if (q === "") return true;
  const needle = q.toLowerCase();
  return [s.company_name, s.contact_name, s.category].some((f) => typeof f === "string" && f.toLowerCase().includes(needle));
}

// The form holds the balance as text while it is typed.
export interface SupplierDraft extends Omit<Supplier, "balance"> {
  balance: string;
}

export function new_draft(): SupplierDraft {
  return { id: "", branch_id: "default", company_name: "", contact_name: "", phone: "", balance: "0", category: SUPPLIER_CATEGORIES[0] };
}

export function draft_of(s: Supplier): SupplierDraft {
  return { ...s, balance: String(s.balance ?? 0) };
}

export function record_of(d: SupplierDraft): Supplier {
  return { ...d, balance: number_of(d.balance) };
}

export function ledger_view(e: Pick<SupplierLedgerEntry, "kind" | "amount">): { label: string; amount: string; paid: boolean } {
  const paid = e.kind === "PAYMENT";
  return { label: paid ? "Ödeme Yapıldı" : "Borçlanıldı (Alım)", amount: (paid ? "-" : "+") + "₺" + tr_number(e.amount), paid };
}

// The entry the ledger form sends, or null when the amount is not above 0: a negative
// "PAYMENT" would raise what the shop owes. It names the signed-in user, else "admin".
export function ledger_entry(
  supplierId: string,
  userId: string | null | undefined,
  kind: string,
  amountText: string,
  notes: string,
  now: Date = new Date(),
): SupplierLedgerEntry | null {
  const amount = number_of(amountText);
  if (!(amount > 0)) return null;
  return { id: "", supplier_id: supplierId, user_id: userId || "admin", kind, amount, notes: notes || null, created_at: now.toISOString() };
}

// A ledger stamp in local time, "14 Mart 2025 10:30"; a text that is no time is shown as it is.
export function ledger_time(stamp: string): string {
  const d = new Date(stamp);
  if (Number.isNaN(d.getTime())) return stamp;
  return d.toLocaleString("tr-TR", { day: "numeric", month: "long", year: "numeric", hour: "2-digit", minute: "2-digit" });
}
