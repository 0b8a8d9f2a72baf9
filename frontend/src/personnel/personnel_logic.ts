// What the personnel screens compute: the list filter, the salary sum, the form and payment
// records sent to the native side, and the payment labels.
import { date_to_iso, iso_to_date, tr_number, utc_today } from "../common/format";

export interface Personnel {
  id: string;
  branch_id: string;
  full_name: string;
  role: string;
  phone: string | null;
  salary: number;
  start_date: string;
}

export interface PersonnelPayment {
  id: string;
  personnel_id: string;
  amount: number;
  kind: string;
  notes: string | null;
  created_at: string;
}

export const JOB_TITLES = ["Yönetici", "Kasiyer", "Depocu", "Muhasebeci", "Satış Temsilcisi", "Teknisyen", "Güvenlik", "Diğer"] as const;

export const PAYMENT_KINDS = [
  { kind: "SALARY", label: "MAAŞ" },
  { kind: "BONUS", label: "PRİM" },
  { kind: "ADVANCE", label: "AVANS" },
] as const;

// Every kind but the first two reads as an advance in the history.
export function history_label(kind: string): string {
  if (kind === "SALARY") return "Maaş Ödemesi";
  if (kind === "BONUS") return "Prim Ödemesi";
  return "Avans Ödemesi";
}

export function matches_personnel(p: Personnel, search: string): boolean {
  if (search === "") return true;
  const q = search.toLowerCase();
  return p.full_name.toLowerCase().includes(q) || (p.role ?? "").toLowerCase().includes(q);
}

export function salary_total(list: readonly Personnel[]): number {
  return list.reduce((sum, p) => sum + (p.salary || 0), 0);
}

// "17.500 TL": Turkish grouping, at most three decimals.
export function salary_text(n: number | null | undefined): string {
  return tr_number(n || 0) + " TL";
}

// "5 Mart 2025", in the local calendar.
export function long_date(stamp: string): string {
  return new Date(stamp).toLocaleDateString("tr-TR", { day: "numeric", month: "long", year: "numeric" });
}

// The form edits every field as text; salary and start date are turned back when sent.
export interface PersonnelFormState {
  id: string;
  branch_id: string;
  full_name: string;
  role: string;
  phone: string;
  salary: string;
  start_date: string;
}

export function personnel_form(p: Personnel | null, now: Date = new Date()): PersonnelFormState {
  const today = utc_today(now);
  if (!p) return { id: "", branch_id: "default", full_name: "", role: "Kasiyer", phone: "", salary: "", start_date: today };
  return {
    id: p.id,
    branch_id: p.branch_id,
    full_name: p.full_name,
    role: p.role,
    phone: p.phone ?? "",
    salary: p.salary === null || p.salary === undefined ? "" : String(p.salary),
    start_date: iso_to_date(p.start_date, today),
  };
}

function number_or_zero(text: string): number {
  const n = parseFloat(text);
  return Number.isNaN(n) ? 0 : n;
}

export function personnel_record(f: PersonnelFormState): Personnel {
  return { ...f, salary: number_or_zero(f.salary), start_date: date_to_iso(f.start_date) };
}

// The native side gives the payment its own id and time; these two are placeholders.
export function payment_record(personnelId: string, amount: string, kind: string, notes: string, now: Date = new Date()): PersonnelPayment {
  return {
    id: "",
    personnel_id: personnelId,
    amount: number_or_zero(amount),
    kind,
    notes: notes === "" ? null : notes,
    created_at: now.toISOString(),
  };
}
