import { date_to_iso, iso_to_date, tr_number, utc_today } from "../common/format";

export interface Expense {
  id: string;
  branch_id: string;
  category: string;
  amount: number;
  description: string;
  date: string;
}

// One row of the money history: sales, expenses, customer collections and supplier payments.
export interface HistoryEntry {
  id: string;
  kind: string;
  category: string;
  amount: number;
  description: string | null;
  date: string;
}

export interface ExpenseCategory {
  id: string;
  name: string;
}

// A row of either tab; expenses carry no kind.
export type FinanceRow = Expense | HistoryEntry;

export type FinanceTab = "expenses" | "cash";

export function row_kind(row: FinanceRow): string | undefined {
  return "kind" in row ? row.kind : undefined;
}

// Money coming in: a sale or a collection from a customer. Everything else is money going out.
export function is_income(kind: string | undefined): boolean {
  return kind === "SALE" || kind === "PAYMENT_IN";
}

// Green for money in, red for money out; the class names are written out whole for the style build.
export function kind_tone(kind: string | undefined): "text-emerald-500" | "text-red-500" {
  return is_income(kind) ? "text-emerald-500" : "text-red-500";
}

// "+1.234,50 TL" for money in, "-1.234,50 TL" for money out.
export function amount_text(kind: string | undefined, amount: number): string {
  return (is_income(kind) ? "+" : "-") + tr_number(amount, 2) + " TL";
}

const SALE_METHODS: Readonly<Record<string, string>> = { CASH: "NAKİT", CREDIT_CARD: "KREDİ KARTI", ACCOUNT: "CARİ" };

// The description as the cash book shows it: a sale's payment method in Turkish (a method
// without a Turkish name as stored), every other row's description as it stands.
export function description_text(row: FinanceRow): string {
  const text = row.description ?? "";
  return row_kind(row) === "SALE" ? (SALE_METHODS[text] ?? text) : text;
}

// Rows whose category or description, as stored or as shown, contains the search text.
export function shown_rows<T extends FinanceRow>(rows: T[], search: string): T[] {
  if (search === "") return rows;
  const q = search.toLowerCase();
  const shown = search.toLocaleLowerCase("tr-TR");
  return rows.filter(
    (r) => r.category.toLowerCase().includes(q) || (r.description ?? "").toLowerCase().includes(q) || description_text(r).toLocaleLowerCase("tr-TR").includes(shown),
  );
}

export interface FinanceTotals {
  revenue: number;
  expenses: number;
  net: number;
}

// Today's revenue against the expenses of every date loaded.
export function finance_totals(todayRevenue: number, expenses: Expense[]): FinanceTotals {
  const total = expenses.reduce((s, e) => s + e.amount, 0);
  return { revenue: todayRevenue, expenses: total, net: todayRevenue - total };
}

// "14.03.2025 03:00" in the local time zone; a text that is no time stays as it is.
export function date_text(stamp: string): string {
  const d = new Date(stamp);
  if (Number.isNaN(d.getTime())) return stamp;
  return new Intl.DateTimeFormat("tr-TR", { day: "2-digit", month: "2-digit", year: "numeric", hour: "2-digit", minute: "2-digit" }).format(d);
}

// The expense form holds the amount as typed and the date as yyyy-mm-dd.
export interface ExpenseFormState {
  id: string;
  branch_id: string;
  category: string;
  amount: string;
  description: string;
  date: string;
}

export function expense_form_state(expense: Expense | null, categories: ExpenseCategory[], now: Date = new Date()): ExpenseFormState {
  const today = utc_today(now);
  if (expense) {
    return { ...expense, amount: String(expense.amount), date: iso_to_date(expense.date, today) };
  }
  return { id: "", branch_id: "default", category: categories[0]?.name ?? "Diğer", amount: "", description: "", date: today };
}

// The refusal the form shows before anything is sent, or null.
export function expense_form_error(state: ExpenseFormState): string | null {
  if (state.amount.trim() === "" || !(Number(state.amount) > 0)) return "Geçerli bir tutar giriniz.";
  return null;
}

export function expense_payload(state: ExpenseFormState): Expense {
  return { ...state, amount: Number(state.amount), date: date_to_iso(state.date) };
}

// The names the category selection offers. An expense whose category was renamed or deleted
// keeps its own name among them, so the selection shows what will be saved.
export function category_options(categories: ExpenseCategory[], current: string): string[] {
  const names = categories.length === 0 ? ["Diğer"] : categories.map((c) => c.name);
  return current !== "" && !names.includes(current) ? [...names, current] : names;
}
