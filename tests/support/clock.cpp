#include "support/clock.h"

#include <sqlite3.h>

#include <chrono>
#include <mutex>

#include "util/time.h"

namespace tarnik::test {

namespace {

using Steady = std::chrono::steady_clock;

struct Pinned {
  std::int64_t noon_seconds = 0;  // 12:00:00 UTC of the pinned day
  Steady::time_point started;
};

Pinned& pinned() {
  static Pinned p;
  return p;
}

util::UtcTime pinned_now() {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now() - pinned().started).count();
  return {pinned().noon_seconds + ns / 1000000000, static_cast<std::int32_t>(ns % 1000000000)};
}

// The engine asks its file-system layer for the time: a copy of the system's layer, made the
// default, answers the pinned clock and leaves everything else to the original.
constexpr sqlite3_int64 kUnixEpochJulianMs = 210866760000000LL;

int current_time_ms(sqlite3_vfs*, sqlite3_int64* now) {
  const util::UtcTime t = pinned_now();
  *now = kUnixEpochJulianMs + t.seconds * 1000 + t.nanos / 1000000;
  return SQLITE_OK;
}

int current_time_days(sqlite3_vfs* vfs, double* now) {
  sqlite3_int64 ms = 0;
  current_time_ms(vfs, &ms);
  *now = static_cast<double>(ms) / 86400000.0;
  return SQLITE_OK;
}

}  // namespace

bool pin_today() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::int64_t real = util::utc_now().seconds;
    pinned().noon_seconds = real - real % 86400 + 12 * 3600;
    pinned().started = Steady::now();
    util::set_utc_clock(&pinned_now);
    sqlite3_initialize();
    static sqlite3_vfs vfs = *sqlite3_vfs_find(nullptr);
    vfs.zName = "tarnik-test-pinned-day";
    vfs.xCurrentTime = &current_time_days;
    if (vfs.iVersion >= 2) vfs.xCurrentTimeInt64 = &current_time_ms;
    sqlite3_vfs_register(&vfs, 1);
  });
  return true;
}

std::string today() {
  pin_today();
  return util::format_utc_stamp({pinned().noon_seconds, 0}).substr(0, 10);
}

}  // namespace tarnik::test
