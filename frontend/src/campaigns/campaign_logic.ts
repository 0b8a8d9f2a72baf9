import { date_to_iso, iso_to_date, utc_today } from "../common/format";

export interface Campaign {
  id: string;
  title: string;
  description?: string | null;
  kind: string;
  value: number;
  start_date: string;
  end_date: string;
  is_active: boolean;
}

export type KindTone = "orange" | "blue" | "amber" | "neutral";

export interface KindInfo {
  kind: string;
  label: string;
  tone: KindTone;
}

export const CAMPAIGN_KINDS: readonly KindInfo[] = [
  { kind: "DISCOUNT", label: "İndirim", tone: "orange" },
  { kind: "COUPON", label: "Kupon", tone: "blue" },
  { kind: "LOYALTY", label: "Sadakat", tone: "amber" },
];

// A kind outside the list shows as its own text in a neutral colour.
export function kind_info(kind: string): KindInfo {
  return CAMPAIGN_KINDS.find((k) => k.kind === kind) ?? { kind, label: kind, tone: "neutral" };
}

// The value as stored, unformatted: "%15 İndirim", "50 TL Kupon", "200 Puan".
export function value_text(c: Pick<Campaign, "kind" | "value">): string {
  if (c.kind === "DISCOUNT") return "%" + c.value + " İndirim";
  if (c.kind === "COUPON") return c.value + " TL Kupon";
  return c.value + " Puan";
}

// The end day as a Turkish short date, or a dash when there is none.
export function end_text(end: string | null | undefined): string {
  if (!end) return "—";
  const d = new Date(end);
  return Number.isNaN(d.getTime()) ? end : d.toLocaleDateString("tr-TR");
}

export interface CampaignCounts {
  active: number;
  passive: number;
  total: number;
}

export function campaign_counts(list: Campaign[]): CampaignCounts {
  const active = list.filter((c) => c.is_active).length;
  return { active, passive: list.length - active, total: list.length };
}

// The form holds the value as typed and the dates as yyyy-mm-dd.
export interface CampaignFormState {
  id: string;
  title: string;
  description: string;
  kind: string;
  value: string;
  start_date: string;
  end_date: string;
  is_active: boolean;
}

// Today in UTC and the UTC day 720 hours on.
export function default_dates(now: Date = new Date()): { start: string; end: string } {
  return { start: utc_today(now), end: utc_today(new Date(now.getTime() + 720 * 3600 * 1000)) };
}

export function campaign_form_state(c: Campaign | null, now: Date = new Date()): CampaignFormState {
  const { start, end } = default_dates(now);
  if (!c) return { id: "", title: "", description: "", kind: "DISCOUNT", value: "", start_date: start, end_date: end, is_active: true };
  return {
    id: c.id,
    title: c.title,
    description: c.description ?? "",
    kind: c.kind,
    value: c.value === undefined || c.value === null ? "" : String(c.value),
    start_date: iso_to_date(c.start_date, start),
    end_date: iso_to_date(c.end_date, end),
    is_active: c.is_active,
  };
}

// The first refusal of the form's checks, in their order, or null.
export function campaign_form_error(s: CampaignFormState): string | null {
  if (s.title.trim() === "") return "Kampanya başlığı boş bırakılamaz.";
  if (s.value.trim() === "" || !(Number(s.value) > 0)) return "Geçerli bir değer giriniz.";
  if (s.end_date < s.start_date) return "Bitiş tarihi başlangıçtan önce olamaz.";
  return null;
}

export function campaign_payload(s: CampaignFormState): Campaign {
  return { ...s, value: Number(s.value), start_date: date_to_iso(s.start_date), end_date: date_to_iso(s.end_date) };
}

// Value label and prefix of the form's value field by kind.
export function value_field(kind: string): { label: string; prefix: string } {
  if (kind === "DISCOUNT") return { label: "İndirim Oranı (%)", prefix: "%" };
  if (kind === "COUPON") return { label: "Kupon Değeri (TL)", prefix: "₺" };
  return { label: "Puan Değeri", prefix: "₺" };
}
