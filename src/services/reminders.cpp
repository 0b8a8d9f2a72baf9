#include <cstdio>

#include "services/services.h"

namespace tarnik::services {

namespace {

bool digits(const std::string& s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::optional<std::chrono::sys_seconds> parse_start_time(const std::string& t) {
  using namespace std::chrono;
  int y, mo, d, h, mi, se;
  if (!digits(t, 0, 4, y) || t.size() < 19 || t[4] != '-' || !digits(t, 5, 2, mo) || t[7] != '-' ||
      !digits(t, 8, 2, d) || (t[10] != 'T' && t[10] != ' ' && t[10] != 't') || !digits(t, 11, 2, h) ||
      t[13] != ':' || !digits(t, 14, 2, mi) || t[16] != ':' || !digits(t, 17, 2, se))
    return std::nullopt;
  year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
  std::size_t i = 19;
  if (i < t.size() && t[i] == '.') {
    std::size_t j = i + 1;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j;
    if (j == i + 1) return std::nullopt;
    i = j;
  }
  int offset_min = 0;
  if (i < t.size()) {
    if ((t[i] == 'Z' || t[i] == 'z') && i + 1 == t.size()) {
      ++i;
    } else if ((t[i] == '+' || t[i] == '-') && i + 6 == t.size() && t[i + 3] == ':') {
      int oh, om;
      if (!digits(t, i + 1, 2, oh) || !digits(t, i + 4, 2, om) || oh > 23 || om > 59) return std::nullopt;
      offset_min = (t[i] == '+' ? 1 : -1) * (oh * 60 + om);
      i += 6;
    } else {
      return std::nullopt;
    }
  }
  sys_seconds local = sys_days(ymd) + hours(h) + minutes(mi) + seconds(se);
  return local - minutes(offset_min);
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
    announced_.insert(key);
    if (notifier_(kReminderTitle, title)) shown.push_back(title);
  }
  return shown;
}

}  // namespace tarnik::services
