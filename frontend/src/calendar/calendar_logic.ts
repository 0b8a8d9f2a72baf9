// Date rules of the agenda. Events are stored with UTC texts; everything shown here is in the
// local calendar of the web view, so these functions use the Date's local fields throughout.

export interface CalendarEvent {
  id: string;
  user_id: string;
  title: string;
  description: string | null;
  start_time: string;
  end_time: string;
  kind: string;
}

export interface EventKind {
  kind: string;
  label: string;
  bar: string;
  badge: string;
}

export const EVENT_KINDS: readonly EventKind[] = [
  { kind: "MEETING", label: "Toplantı", bar: "bg-blue-500", badge: "bg-blue-500/10 text-blue-600" },
  { kind: "SERVICE", label: "Servis", bar: "bg-orange-500", badge: "bg-orange-500/10 text-orange-600" },
  { kind: "DEADLINE", label: "Son Tarih", bar: "bg-red-500", badge: "bg-red-500/10 text-red-600" },
  { kind: "PAYMENT", label: "Ödeme", bar: "bg-emerald-500", badge: "bg-emerald-500/10 text-emerald-600" },
  { kind: "OTHER", label: "Diğer", bar: "bg-purple-500", badge: "bg-purple-500/10 text-purple-600" },
];

const OTHER = EVENT_KINDS[4];

// Unknown kinds read as "Diğer" in the day list.
export function kind_info(kind: string): EventKind {
  return EVENT_KINDS.find((k) => k.kind === kind) ?? OTHER;
}

// Unknown kinds take the accent colour in the grid.
export function bar_class(kind: string): string {
  return EVENT_KINDS.find((k) => k.kind === kind)?.bar ?? "bg-primary";
}

export const MONTHS = ["Ocak", "Şubat", "Mart", "Nisan", "Mayıs", "Haziran", "Temmuz", "Ağustos", "Eylül", "Ekim", "Kasım", "Aralık"];
export const WEEKDAYS = ["Pzt", "Sal", "Çar", "Per", "Cum", "Cmt", "Paz"];

// A displayed month: its year and zero-based month.
export interface Month {
  year: number;
  month: number;
}

export function month_of(d: Date): Month {
  return { year: d.getFullYear(), month: d.getMonth() };
}

export function shift_month(m: Month, by: number): Month {
  return month_of(new Date(m.year, m.month + by, 1));
}

export function month_title(m: Month): string {
  return `${MONTHS[m.month]} ${m.year}`;
}

// Empty cells before the 1st in a Monday-first week.
export function leading_cells(m: Month): number {
  return (new Date(m.year, m.month, 1).getDay() + 6) % 7;
}

export function days_in_month(m: Month): number {
  return new Date(m.year, m.month + 1, 0).getDate();
}

// The day's events in load order. A day number beyond the month's end (31 in April) has none.
export function events_on(events: readonly CalendarEvent[], m: Month, day: number): CalendarEvent[] {
  return events.filter((e) => {
    const d = new Date(e.start_time);
    return d.getFullYear() === m.year && d.getMonth() === m.month && d.getDate() === day;
  });
}

export function events_in_month(events: readonly CalendarEvent[], m: Month): number {
  return events.filter((e) => {
    const d = new Date(e.start_time);
    return d.getFullYear() === m.year && d.getMonth() === m.month;
  }).length;
}

// At most two bars a cell, and how many more there are.
export function cell_bars(dayEvents: readonly CalendarEvent[]): { bars: CalendarEvent[]; more: number } {
  return { bars: dayEvents.slice(0, 2), more: Math.max(0, dayEvents.length - 2) };
}

export function is_today(m: Month, day: number, now: Date): boolean {
  return now.getFullYear() === m.year && now.getMonth() === m.month && now.getDate() === day;
}

export function day_heading(m: Month, day: number, now: Date): string {
  return is_today(m, day, now) ? "Bugünün Ajandası" : `${day} ${MONTHS[m.month]}`;
}

const two = (n: number) => String(n).padStart(2, "0");

// "09:05" in local time.
export function clock(stamp: string): string {
  const d = new Date(stamp);
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

// The value of a datetime-local field: local date and time to the minute.
export function to_local_input(d: Date): string {
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}`;
}

// A datetime-local value (read as local time) as the stored UTC text with milliseconds and Z.
export function local_to_utc(value: string): string {
  return new Date(value).toISOString();
}

export interface EventFormState {
  id: string;
  user_id: string;
  title: string;
  description: string;
  kind: string;
  start: string;
  end: string;
}

export function event_form(userId: string, now: Date = new Date()): EventFormState {
  const start = new Date(now.getFullYear(), now.getMonth(), now.getDate(), now.getHours(), now.getMinutes());
  const end = new Date(start.getTime() + 60 * 60 * 1000);
  return { id: "", user_id: userId, title: "", description: "", kind: "MEETING", start: to_local_input(start), end: to_local_input(end) };
}

// The refusal text of a form that must not be sent, or null.
export function event_form_error(f: EventFormState): string | null {
  if (f.title.trim() === "") return "Başlık boş bırakılamaz.";
  const start = new Date(f.start).getTime();
  const end = new Date(f.end).getTime();
  if (!(end > start)) return "Bitiş zamanı başlangıçtan sonra olmalıdır.";
  return null;
}

export function event_record(f: EventFormState): CalendarEvent {
  return {
    id: f.id,
    user_id: f.user_id,
    title: f.title,
    description: f.description,
    start_time: local_to_utc(f.start),
    end_time: local_to_utc(f.end),
    kind: f.kind,
  };
}
