// UTC time texts of the parties' data layer: the stamps it writes and the start times it reads.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnik::db {

// A point in time: whole seconds since 1970 (UTC) and the nanoseconds within that second.
struct UtcTime {
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;
  auto operator<=>(const UtcTime&) const = default;
};

UtcTime utc_now();

// RFC 3339 with the offset "+00:00"; the fraction has 3, 6 or 9 digits, the fewest that are
// exact, and is left out when the sub-second part is zero: 2025-03-14T07:30:05.123+00:00.
// Texts of this form sort in time order.
std::string format_utc_stamp(UtcTime t);
inline std::string utc_stamp() { return format_utc_stamp(utc_now()); }

// Reads "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DDTHH:MM:SS", each with an optional fraction and an
// optional "Z" or "+HH:MM"/"-HH:MM"; without a zone the time is taken as UTC. Anything else
// (a date alone, trailing text, an impossible date) gives none.
std::optional<UtcTime> parse_utc_time(std::string_view text);

}  // namespace tarnik::db
