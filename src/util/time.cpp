/*
 * Turns UTC instants into text and back with its own calendar arithmetic. format_utc_stamp splits
 * the seconds into days and time of day and dates the days with civil_from_days; parse_utc_time
 * walks the text with a Cursor, checks the ranges and rejoins the parts through days_from_civil,
 * the inverse. local_date_time_text parses a stamp first and leaves the time zone to localtime_r.
 * The clock set by set_utc_clock is shared state, read by utc_now.
 */
#include "util/time.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace tarnik::util {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years run from March here, which puts the leap day last; January and February belong to the
  // year before. 1970-01-01 becomes day 306 of year 1969, and the return line gives 719468 -
  // 719468 = 0.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted to round down and yoe stays
  // within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365, so that the last day of a leap year is not
  // counted into the next.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

class Cursor {
 public:
  explicit Cursor(std::string_view t) : t_(t) {}
  bool done() const { return i_ == t_.size(); }
  // The '\0' at the end is no digit or separator, so take and digits stop there without a length
  // test of their own.
  char peek() const { return done() ? '\0' : t_[i_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  // Exactly n decimal digits.
  std::optional<unsigned> digits(int n) {
    unsigned v = 0;
    for (int k = 0; k < n; ++k) {
      const char c = peek();
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + static_cast<unsigned>(c - '0');
      ++i_;
    }
    return v;
  }

 private:
  std::string_view t_;
  std::size_t i_ = 0;
};

}  // namespace

namespace {
std::atomic<UtcClock> g_clock{nullptr};
}  // namespace

void set_utc_clock(UtcClock clock) { g_clock.store(clock); }

UtcTime utc_now() {
  // Loaded once, so the pointer tested is the one called even if another thread sets a clock in
  // between.
  if (const UtcClock clock = g_clock.load()) return clock();
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  std::int64_t s = ns / 1000000000;
  std::int64_t r = ns % 1000000000;
  // Before 1970 the remainder can be negative; one nanosecond before the epoch becomes second -1
  // with 999999999 nanos.
  if (r < 0) {
    r += 1000000000;
    --s;
  }
  return {s, static_cast<std::int32_t>(r)};
}

std::string format_utc_stamp(UtcTime t) {
  std::int64_t days = t.seconds / 86400;
  std::int64_t rem = t.seconds % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  civil_from_days(days, y, m, d);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(y), m, d,
                        static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60),
                        static_cast<int>(rem % 60));
  std::string out(buf, static_cast<std::size_t>(n));
  if (t.nanos != 0) {
    // 500000000 gives .500, 140929000 gives .140929 and 1500 gives .000001500.
    if (t.nanos % 1000000 == 0) {
      n = std::snprintf(buf, sizeof buf, ".%03d", t.nanos / 1000000);
    } else if (t.nanos % 1000 == 0) {
      n = std::snprintf(buf, sizeof buf, ".%06d", t.nanos / 1000);
    } else {
      n = std::snprintf(buf, sizeof buf, ".%09d", t.nanos);
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  out += "+00:00";
  return out;
}

std::optional<UtcTime> parse_utc_time(std::string_view text) {
  Cursor c(text);
  auto year = c.digits(4);
  if (!year || !c.take('-')) return std::nullopt;
  auto month = c.digits(2);
  if (!month || !c.take('-')) return std::nullopt;
  auto day = c.digits(2);
  if (!day) return std::nullopt;
  if (!c.take('T') && !c.take('t') && !c.take(' ')) return std::nullopt;
  auto hour = c.digits(2);
  if (!hour || !c.take(':')) return std::nullopt;
  auto minute = c.digits(2);
  if (!minute || !c.take(':')) return std::nullopt;
  auto second = c.digits(2);
  if (!second) return std::nullopt;
  // The month is checked before days_in_month uses it as an index. Second 60 passes and carries
  // over below: 23:59:60 becomes 00:00:00 of the next day.
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) || *hour > 23 ||
      *minute > 59 || *second > 60) {
    return std::nullopt;
  }

  std::int32_t nanos = 0;
  if (c.take('.')) {
    int count = 0;
    while (c.peek() >= '0' && c.peek() <= '9') {
      const int digit = c.peek() - '0';
      // Digits past the ninth are read but dropped, not rounded, which keeps nanos within 32 bits.
      if (count < 9) nanos = nanos * 10 + digit;
      ++count;
      (void)c.digits(1);
    }
    if (count == 0) return std::nullopt;
    // For .5 the count is 1, so 5 is scaled eight times to 500000000.
    for (int k = count; k < 9; ++k) nanos *= 10;
  }

  std::int64_t offset = 0;  // seconds east of UTC
  if (c.take('Z') || c.take('z')) {
  } else if (c.peek() == '+' || c.peek() == '-') {
    const bool east = c.take('+');
    if (!east) c.take('-');
    auto oh = c.digits(2);
    if (!oh || !c.take(':')) return std::nullopt;
    auto om = c.digits(2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    // Made signed before the sign is applied. The offset is subtracted at the end: 12:00+02:00 is
    // 10:00 UTC.
    offset = (east ? 1 : -1) * static_cast<std::int64_t>(*oh * 3600 + *om * 60);
  }
  if (!c.done()) return std::nullopt;

  const std::int64_t secs =
      days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
  return UtcTime{secs - offset, nanos};
}

std::optional<std::string> local_date_time_text(std::string_view stamp) {
  const auto t = parse_utc_time(stamp);
  if (!t) return std::nullopt;
  const auto secs = static_cast<std::time_t>(t->seconds);
  std::tm tm{};
  if (localtime_r(&secs, &tm) == nullptr) return std::nullopt;
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                              tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace tarnik::util
