import { CalendarDays, ChevronLeft, ChevronRight, Clock, Plus, Trash2 } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { ask_confirm, show_error } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import { useSessionStore } from "../shell/session_store";
import EventForm from "./EventForm";
import {
  MONTHS,
  WEEKDAYS,
  bar_class,
  cell_bars,
  clock,
  day_heading,
  days_in_month,
  events_in_month,
  events_on,
  is_today,
  kind_info,
  leading_cells,
  month_of,
  month_title,
  shift_month,
  type CalendarEvent,
  type Month,
} from "./calendar_logic";

export default function CalendarScreen() {
  const userId = useSessionStore((s) => s.user?.id ?? null);
  const [events, setEvents] = useState<CalendarEvent[]>([]);
  const [loading, setLoading] = useState(userId !== null);
  const [formOpen, setFormOpen] = useState(false);
  const [shown, setShown] = useState<Month>(() => month_of(new Date()));
  const [chosenDay, setChosenDay] = useState(() => new Date().getDate());

  const load = useCallback(async () => {
    if (!userId) return;
    setLoading(true);
    try {
      setEvents(await invoke_command<CalendarEvent[]>("get_calendar_events", { userId }));
    } catch (err) {
      // The previous list stays.
      void show_error("Hata", "Takvim etkinlikleri yüklenemedi: " + error_text(err));
    } finally {
      setLoading(false);
    }
  }, [userId]);

  useEffect(() => {
    void load();
  }, [load]);

  const remove = async (ev: CalendarEvent) => {
    const r = await ask_confirm("Sil", "Bu etkinlik silinecek. Emin misiniz?", "Evet, Sil");
    if (!r.isConfirmed) return;
    try {
      await invoke_command("delete_calendar_event", { id: ev.id });
    } catch (err) {
      console.error("Etkinlik silinemedi:", err);
    }
    await load();
  };

  const now = new Date();
  const leading = leading_cells(shown);
  const dayCount = days_in_month(shown);
  const dayEvents = events_on(events, shown, chosenDay);
  const monthCount = events_in_month(events, shown);

  return (
    <div className="space-y-6 text-foreground" data-testid="calendar-screen">
      <div className="flex flex-wrap items-end justify-between gap-4">
        <div>
          <h1 className="text-3xl font-black">Ajanda & Randevu</h1>
          <p className="text-muted-foreground text-sm">İşletmenizin zaman çizelgesini yönetin.</p>
        </div>
        <button className="px-5 py-3 rounded-2xl bg-primary text-white font-black text-sm flex items-center gap-2" onClick={() => setFormOpen(true)}>
          <Plus size={16} /> ETKİNLİK EKLE
        </button>
      </div>

      <div className="grid grid-cols-1 xl:grid-cols-3 gap-6">
        <section className="xl:col-span-2 rounded-3xl bg-card border border-border p-6 shadow-sm" aria-label="Takvim">
          <div className="flex items-center justify-between mb-4">
            <h2 className="text-xl font-black" data-testid="month-title">
              {month_title(shown)}
            </h2>
            <div className="flex gap-2">
              <button aria-label="Önceki ay" className="p-2 rounded-xl bg-secondary hover:bg-primary hover:text-white" onClick={() => setShown((m) => shift_month(m, -1))}>
                <ChevronLeft size={18} />
              </button>
              <button aria-label="Sonraki ay" className="p-2 rounded-xl bg-secondary hover:bg-primary hover:text-white" onClick={() => setShown((m) => shift_month(m, 1))}>
                <ChevronRight size={18} />
              </button>
            </div>
          </div>
          <div className="grid grid-cols-7 gap-2">
            {WEEKDAYS.map((w) => (
              <div key={w} className="text-center text-[11px] font-black tracking-widest text-muted-foreground py-1">
                {w}
              </div>
            ))}
            {Array.from({ length: leading }, (_, i) => (
              <div key={"empty-" + i} data-testid="empty-cell" />
            ))}
            {Array.from({ length: dayCount }, (_, i) => {
              const day = i + 1;
              const today = is_today(shown, day, now);
              const chosen = day === chosenDay && !today;
              const { bars, more } = cell_bars(events_on(events, shown, day));
              return (
                <button
                  key={day}
                  data-testid="day-cell"
                  aria-label={`${day} ${MONTHS[shown.month]}`}
                  aria-pressed={day === chosenDay}
                  className={
                    "h-20 rounded-2xl p-2 flex flex-col items-start text-left border transition-colors " +
                    (today ? "bg-primary text-white border-primary" : chosen ? "bg-primary/10 border-primary/40" : "bg-background border-border hover:border-primary/40")
                  }
                  onClick={() => setChosenDay(day)}
                >
                  <span className="text-sm font-black">{day}</span>
                  <span className="mt-auto w-full space-y-1">
                    {bars.map((ev) => (
                      <span key={ev.id} data-testid="event-bar" title={ev.title} className={"block h-1.5 w-full rounded-full " + bar_class(ev.kind) + (today ? " ring-1 ring-white" : "")} />
                    ))}
                    {more > 0 && <span className="block text-[10px] font-black leading-none">+{more}</span>}
                  </span>
                </button>
              );
            })}
          </div>
        </section>

        <div className="space-y-6">
          <section className="rounded-3xl bg-card border border-border p-6 shadow-sm" aria-label="Günün etkinlikleri">
            <div className="flex items-center justify-between mb-4">
              <h2 className="text-xl font-black flex items-center gap-2" data-testid="day-heading">
                <CalendarDays size={18} /> {day_heading(shown, chosenDay, now)}
              </h2>
              <span className="text-xs font-black px-3 py-1 rounded-full bg-secondary whitespace-nowrap" data-testid="day-count">
                {dayEvents.length} Etkinlik
              </span>
            </div>
            {loading ? (
              <p className="py-10 text-center text-muted-foreground font-bold">Yükleniyor...</p>
            ) : dayEvents.length === 0 ? (
              <div className="py-10 text-center space-y-3 text-muted-foreground">
                <p className="font-bold">Bu gün için etkinlik bulunmuyor.</p>
                <button className="px-4 py-2 rounded-xl bg-secondary font-black text-sm text-foreground" onClick={() => setFormOpen(true)}>
                  + Etkinlik Ekle
                </button>
              </div>
            ) : (
              <ul className="space-y-3">
                {dayEvents.map((ev) => {
                  const k = kind_info(ev.kind);
                  return (
                    <li key={ev.id} data-testid="day-event" className="rounded-2xl border border-border bg-background p-4 flex gap-3">
                      <div className="text-sm font-black tabular-nums w-12 shrink-0">{clock(ev.start_time)}</div>
                      <div className="flex-1 min-w-0 space-y-1">
                        <div className="font-black truncate">{ev.title}</div>
                        {ev.description && <div className="text-sm text-muted-foreground">{ev.description}</div>}
                        <div className="flex flex-wrap items-center gap-2 text-xs">
                          <span className={"px-2 py-0.5 rounded-md font-black " + k.badge}>{k.label}</span>
                          <span className="flex items-center gap-1 text-muted-foreground tabular-nums">
                            <Clock size={12} /> {clock(ev.start_time) + " – " + clock(ev.end_time)}
                          </span>
                        </div>
                      </div>
                      <button aria-label="Sil" title="Sil" className="self-start p-2 rounded-xl text-muted-foreground hover:bg-red-500/10 hover:text-red-500" onClick={() => void remove(ev)}>
                        <Trash2 size={16} />
                      </button>
                    </li>
                  );
                })}
              </ul>
            )}
          </section>

          {events.length > 0 && (
            <section className="rounded-3xl bg-primary/10 border border-primary/20 p-6" aria-label="Özet">
              <h3 className="font-black mb-2">Özet</h3>
              <p className="text-sm" data-testid="month-summary">
                Bu ay toplamda <b>{monthCount}</b> etkinlik planlandı.
              </p>
            </section>
          )}
        </div>
      </div>

      <EventForm open={formOpen} onClose={() => setFormOpen(false)} onSaved={() => void load()} />
    </div>
  );
}
