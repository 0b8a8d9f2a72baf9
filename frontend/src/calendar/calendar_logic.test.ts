import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import {
  bar_class,
  cell_bars,
  clock,
  day_heading,
  days_in_month,
  event_form,
  event_form_error,
  event_record,
  events_in_month,
  events_on,
  kind_info,
  leading_cells,
  local_to_utc,
  month_title,
  shift_month,
  type CalendarEvent,
} from "./calendar_logic";

// The agenda shows local time; these cases are written for Istanbul (UTC+3 all year), whatever
// zone the machine runs in. Node applies a changed TZ to later Date calls.
beforeAll(() => {
  vi.stubEnv("TZ", "Europe/Istanbul");
});
afterAll(() => {
  vi.unstubAllEnvs();
});

let n = 0;
const ev = (start_time: string, over: Partial<CalendarEvent> = {}): CalendarEvent => ({
  id: "E" + ++n,
  user_id: "admin",
  title: "t" + n,
  description: null,
  start_time,
  end_time: start_time,
  kind: "MEETING",
  ...over,
});

const march = { year: 2025, month: 2 };
const april = { year: 2025, month: 3 };

describe("the month grid", () => {
  it("runs in Istanbul time", () => {
    expect(new Date("2025-03-14T12:00:00.000Z").getTimezoneOffset()).toBe(-180);
  });

  it.each([
    ["March 2025 starts on a Saturday", { year: 2025, month: 2 }, 5, 31],
    ["September 2025 starts on a Monday", { year: 2025, month: 8 }, 0, 30],
    ["June 2025 starts on a Sunday", { year: 2025, month: 5 }, 6, 30],
    ["February 2024 is a leap month starting on a Thursday", { year: 2024, month: 1 }, 3, 29],
  ])("%s", (_name, m, leading, days) => {
    expect(leading_cells(m)).toBe(leading);
    expect(days_in_month(m)).toBe(days);
  });

  it("names the month in Turkish and steps across the year's end", () => {
    expect(month_title(march)).toBe("Mart 2025");
    expect(month_title(shift_month({ year: 2025, month: 0 }, -1))).toBe("Aralık 2024");
    expect(month_title(shift_month({ year: 2024, month: 11 }, 1))).toBe("Ocak 2025");
  });

  it("puts an event on the local day of its start, not the UTC day", () => {
    const list = [ev("2025-03-14T21:30:00.000Z"), ev("2025-03-14T20:59:00.000Z"), ev("2025-03-31T21:00:00.000Z")];
    expect(events_on(list, march, 15).map((e) => e.id)).toEqual([list[0].id]);
    expect(events_on(list, march, 14).map((e) => e.id)).toEqual([list[1].id]);
    expect(events_on(list, march, 31)).toEqual([]);
    expect(events_on(list, april, 1).map((e) => e.id)).toEqual([list[2].id]);
  });

  it("shows two bars and +1 for three events, and no +N for two", () => {
    const three = [ev("2025-03-14T07:00:00.000Z"), ev("2025-03-14T08:00:00.000Z"), ev("2025-03-14T09:00:00.000Z")];
    expect(cell_bars(three)).toEqual({ bars: three.slice(0, 2), more: 1 });
    expect(cell_bars(three.slice(0, 2)).more).toBe(0);
  });

  it("colours unknown kinds with the accent in the grid and as Diğer in the list", () => {
    expect(bar_class("SERVICE")).toBe("bg-orange-500");
    expect(bar_class("CALL")).toBe("bg-primary");
    expect(kind_info("DEADLINE").label).toBe("Son Tarih");
    expect(kind_info("CALL").label).toBe("Diğer");
  });
});

describe("the day list", () => {
  const now = new Date("2025-03-14T09:00:00.000Z");

  it.each([
    ["today in the displayed month", march, 14, "Bugünün Ajandası"],
    ["the same day number in another month", april, 14, "14 Nisan"],
    ["another day of this month", march, 15, "15 Mart"],
    ["day 31 kept after moving to April", shift_month(march, 1), 31, "31 Nisan"],
  ])("is headed for %s", (_name, m, day, heading) => {
    expect(day_heading(m, day, now)).toBe(heading);
  });

  it("shows local hours and minutes", () => {
    expect(clock("2025-03-14T07:05:00.000Z")).toBe("10:05");
    expect(clock("2025-03-14T21:30:00.000Z")).toBe("00:30");
  });

  it("counts for Bu ay only the displayed month's events, by local date", () => {
    const list = [
      ev("2025-02-28T21:30:00.000Z"), // 1 March, local
      ev("2025-03-10T09:00:00.000Z"),
      ev("2025-03-31T21:30:00.000Z"), // 1 April, local
      ev("2026-03-10T09:00:00.000Z"),
    ];
    expect(events_in_month(list, march)).toBe(2);
    expect(events_in_month(list, april)).toBe(1);
    expect(events_in_month(list, { year: 2025, month: 1 })).toBe(0);
  });
});

describe("the event form", () => {
  it("opens with the current local minute and one hour later, for the signed-in user", () => {
    const f = event_form("u1", new Date(2025, 2, 14, 10, 30, 45, 500));
    expect(f).toEqual({ id: "", user_id: "u1", title: "", description: "", kind: "MEETING", start: "2025-03-14T10:30", end: "2025-03-14T11:30" });
    expect(event_form("", new Date(2025, 2, 14, 23, 30)).end).toBe("2025-03-15T00:30");
  });

  it("turns local times into UTC texts with milliseconds and Z", () => {
    expect(local_to_utc("2025-03-14T10:30")).toBe("2025-03-14T07:30:00.000Z");
    expect(local_to_utc("2025-03-15T00:30")).toBe("2025-03-14T21:30:00.000Z");
  });

  it.each([
    ["a title of blanks", { title: "   " }, "Başlık boş bırakılamaz."],
    ["an end equal to the start", { end: "2025-03-14T10:30" }, "Bitiş zamanı başlangıçtan sonra olmalıdır."],
    ["an end before the start", { end: "2025-03-14T10:29" }, "Bitiş zamanı başlangıçtan sonra olmalıdır."],
    ["a blank title before a bad end", { title: "", end: "2025-03-14T09:00" }, "Başlık boş bırakılamaz."],
    ["a valid event", {}, null],
  ])("refuses or accepts %s", (_name, over, refusal) => {
    const f = { ...event_form("u1", new Date(2025, 2, 14, 10, 30)), title: "Toplantı", ...over };
    expect(event_form_error(f)).toBe(refusal);
  });

  it("sends the fields as typed, with an empty description as an empty text", () => {
    const f = { ...event_form("u1", new Date(2025, 2, 15, 0, 30)), title: " Servis ", kind: "SERVICE" };
    expect(event_record(f)).toEqual({
      id: "",
      user_id: "u1",
      title: " Servis ",
      description: "",
      start_time: "2025-03-14T21:30:00.000Z",
      end_time: "2025-03-14T22:30:00.000Z",
      kind: "SERVICE",
    });
  });
});
