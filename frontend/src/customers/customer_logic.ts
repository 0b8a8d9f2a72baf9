import { lira, number_of } from "../common/format";
import type { Customer } from "../common/records";

export type { Customer };

// Entries as get_customer_ledger answers them.
export interface CustomerLedgerEntry {
  id: string;
  customer_id: string;
  user_id: string;
  kind: string;
  amount: number;
  notes: string | null;
  created_at: string;
}

export interface CustomerCards {
  count: number;
  receivable: number;
  risky: number;
}

// Computed over the whole list: credit balances never offset what others owe.
export function customer_cards(list: Customer[]): CustomerCards {
  return {
    count: list.length,
    receivable: list.reduce((s, c) => (c.balance > 0 ? s + c.balance : s), 0),
    risky: list.filter((c) => c.risk_limit > 0 && c.balance > c.risk_limit).length,
  };
}

// The name ignores case; a tax number is matched as typed.
export function customer_matches(c: Customer, q: string): boolean {
  if (c.name.toLowerCase().includes(q.toLowerCase())) return true;
  return !!c.tax_id && c.tax_id.includes(q);
}

export function is_corporate(c: Pick<Customer, "kind">): boolean {
  return c.kind === "CORPORATE";
}

// "₺150.00" with the side of the account: a positive balance is owed to the shop.
export function balance_view(balance: number | null | undefined): { text: string; owes: boolean } {
  const b = balance ?? 0;
  return { text: lira(Math.abs(b)), owes: b > 0 };
}

export function new_customer(branchId: string | null | undefined): Customer {
  return { id: "", name: "", tax_id: "", phone: "", email: "", branch_id: branchId || "", kind: "INDIVIDUAL", balance: 0, risk_limit: 0 };
}

// The form edits a copy; optional texts travel as "" rather than null.
export function form_copy(c: Customer): Customer {
  return { ...c, tax_id: c.tax_id ?? "", phone: c.phone ?? "", email: c.email ?? "" };
}

// The entry a collection or charge sends, or null when the amount is not above 0 (nothing
// is sent then). The native side makes the entry's id and time.
export function payment_entry(c: Pick<Customer, "id">, userId: string, kind: string, amountText: string, notes: string): CustomerLedgerEntry | null {
  const amount = number_of(amountText);
  if (!(amount > 0)) return null;
  return { id: "", customer_id: c.id, user_id: userId, kind, amount, notes: notes || null, created_at: "" };
}

export function ledger_summary(entries: CustomerLedgerEntry[]): { count: number; payments: string; sales: string } {
  let payments = 0;
  let sales = 0;
  for (const e of entries) {
    if (e.kind === "PAYMENT") payments += e.amount;
    else if (e.kind === "SALE" || e.kind === "DEBT") sales += e.amount;
  }
  return { count: entries.length, payments: payments.toFixed(2), sales: sales.toFixed(2) };
}

export type Tone = "green" | "accent" | "red" | "neutral";

export function ledger_label(kind: string): { label: string; tone: Tone } {
  switch (kind) {
    case "PAYMENT":
      return { label: "TAHSİLAT", tone: "green" };
    case "SALE":
      return { label: "SATIŞ", tone: "accent" };
    case "DEBT":
      return { label: "BORÇLANDIRMA", tone: "red" };
    default:
      return { label: "İŞLEM", tone: "neutral" };
  }
}

// "-" lowers the account, "+" raises it; the amount is always stored as entered.
export function ledger_amount(e: Pick<CustomerLedgerEntry, "kind" | "amount">): { text: string; tone: Tone } {
  const sign = e.kind === "PAYMENT" ? "-" : "+";
  const tone: Tone = e.kind === "PAYMENT" ? "green" : e.kind === "SALE" || e.kind === "DEBT" ? "red" : "neutral";
  return { text: sign + " " + lira(e.amount), tone };
}

// A ledger stamp in local time, "14 Mart 2025 10:30"; a text that is no time is shown as it is.
export function ledger_time(stamp: string): string {
  const d = new Date(stamp);
  if (Number.isNaN(d.getTime())) return stamp;
  return d.toLocaleString("tr-TR", { day: "numeric", month: "long", year: "numeric", hour: "2-digit", minute: "2-digit" });
}
