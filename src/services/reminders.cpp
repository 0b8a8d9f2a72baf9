/*
 * Finds the events that start in the current minute and shows a notification for each. A pass
 * gathers them under the database lock and notifies after releasing it, while announced_ carries
 * over so that several passes in one minute show an event once. A start minute in which no pass
 * falls is not made up later.
 */
#include <cstdio>

#include "services/services.h"
#include "util/time.h"

namespace tarnik::services {

std::optional<std::chrono::sys_seconds> parse_start_time(const std::string& t) {
  const auto at = util::parse_utc_time(t);
  if (!at) return std::nullopt;
  return std::chrono::sys_seconds(std::chrono::seconds(at->seconds));
}

Reminders::Reminders(DbHandle db, Notifier notifier) : db_(std::move(db)), notifier_(std::move(notifier)) {}

std::vector<std::string> Reminders::pass(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto minute = floor<minutes>(now);
  std::vector<std::pair<std::pair<std::string, sys_seconds>, std::string>> due;
  {
    auto g = db_->lock();
    if (!g) return {};
    auto events = (*g)->get_upcoming_events_at("admin", floor<seconds>(now).time_since_epoch().count());
    if (!events) return {};
    for (const auto& ev : *events) {
      auto start = parse_start_time(ev.start_time);
      // An unreadable start is skipped: announcing it would repeat at every pass.
      if (!start || floor<minutes>(*start) != minute) continue;
      // The start is part of the key, so an event moved to another time is announced again.
      auto key = std::make_pair(ev.id, *start);
      if (announced_.count(key)) continue;
      due.emplace_back(std::move(key), ev.title);
    }
  }
  // Forget what lies well behind; an event is only ever due within its own minute.
  for (auto it = announced_.begin(); it != announced_.end();)
    it = it->second < minute - hours(2) ? announced_.erase(it) : std::next(it);
  std::vector<std::string> shown;
  for (auto& [key, title] : due) {
    // Marked before the notifier runs: a notification that fails is not tried again.
    announced_.insert(key);
    if (notifier_(kReminderTitle, title)) shown.push_back(title);
  }
  return shown;
}

}  // namespace tarnik::services
