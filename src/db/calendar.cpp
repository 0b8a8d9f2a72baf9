// Each user's calendar events and the events of the coming hour.
//
// Start times are stored exactly as sent, in more than one text form, so the coming-hour window
// compares them as points in time, never as texts.
#include <algorithm>

#include "db/database.h"
#include "db/sqlite.h"
#include "util/time.h"
#include "util/ulid.h"

namespace tarnik::db {

Result<std::vector<CalendarEvent>> Database::get_calendar_events(const std::string& user_id) {
  return query<CalendarEvent>(conn_,
                              "SELECT id, user_id, title, description, start_time, end_time, kind FROM "
                              "calendar_events WHERE user_id = ?",
                              user_id);
}

Result<std::vector<CalendarEvent>> Database::get_upcoming_events(const std::string& user_id) {
  return get_upcoming_events_at(user_id, util::utc_now().seconds);
}

Result<std::vector<CalendarEvent>> Database::get_upcoming_events_at(const std::string& user_id,
                                                                    std::int64_t now_seconds) {
  auto all = get_calendar_events(user_id);
  if (!all) return all;
  // The reminder pass looks once a minute and announces the events of the current minute, so
  // an event stays in the window for the whole minute it starts in.
  const std::int64_t minute = 60;
  const util::UtcTime from{now_seconds - ((now_seconds % minute) + minute) % minute, 0};
  const util::UtcTime to{now_seconds + 3600, 0};

  struct Due {
    util::UtcTime start;
    CalendarEvent event;
  };
  std::vector<Due> due;
  for (auto& ev : *all) {
    // A start that cannot be read as a time is never due.
    const auto start = util::parse_utc_time(ev.start_time);
    if (start && *start >= from && *start <= to) due.push_back({*start, std::move(ev)});
  }
  std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.start < b.start; });
  std::vector<CalendarEvent> out;
  out.reserve(due.size());
  for (auto& d : due) out.push_back(std::move(d.event));
  return out;
}

Status Database::save_calendar_event(const CalendarEvent& ev) {
  return run(conn_,
             "INSERT OR REPLACE INTO calendar_events (id, user_id, title, description, start_time, "
             "end_time, kind) VALUES (?, ?, ?, ?, ?, ?, ?)",
             ev.id.empty() ? util::new_ulid() : ev.id, ev.user_id, ev.title, ev.description, ev.start_time,
             ev.end_time, ev.kind);
}

Status Database::delete_calendar_event(const std::string& id) {
  return run(conn_, "DELETE FROM calendar_events WHERE id = ?", id);
}

}  // namespace tarnik::db
