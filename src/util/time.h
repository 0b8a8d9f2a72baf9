// Time stamps: the one form the program writes into rows, reading the forms rows may hold, and
// the local time printed on slips.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnik::util {

// A point in time: whole seconds since 1970 (UTC) and the nanoseconds within that second.
struct UtcTime {
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;
  // The check reads the defaulted comparison as a literal 0 compared with a pointer.
  auto operator<=>(const UtcTime&) const = default;  // NOLINT(modernize-use-nullptr)
};

// The clock behind every stamp the program writes. It is the system clock unless a clock was
// set, which tests do so that "today" is one day for the whole of a run.
UtcTime utc_now();
using UtcClock = UtcTime (*)();
void set_utc_clock(UtcClock clock);  // nullptr: the system clock again

// RFC 3339 with the offset "+00:00"; the fraction has 3, 6 or 9 digits, the fewest that are
// exact, and is left out when the sub-second part is zero: 2025-03-14T07:30:05.123+00:00.
// Texts of this form sort in time order. Every stamp the program writes comes from here.
std::string format_utc_stamp(UtcTime t);
inline std::string utc_stamp() { return format_utc_stamp(utc_now()); }

// Reads "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DDTHH:MM:SS", each with an optional fraction and an
// optional "Z" or "+HH:MM"/"-HH:MM"; without a zone the time is taken as UTC. Anything else
// (a date alone, trailing text, an impossible date) gives none. Rows written by older versions
// ("...:05.140929Z") read here as well.
std::optional<UtcTime> parse_utc_time(std::string_view text);

// A stored stamp as the machine's local time, "15.01.2025 10:20:30"; none when it does not read.
std::optional<std::string> local_date_time_text(std::string_view stamp);

}  // namespace tarnik::util
