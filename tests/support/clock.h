// One day for a whole test run: "today" is taken once, at the start, and from then on the
// program's stamps (util::utc_now) and the engine's 'now' (date('now'), CURRENT_TIMESTAMP) read
// one clock that started at noon UTC of that day and runs at the real pace. A run that crosses
// midnight therefore sees no second day, and a stamp the program writes is always "today" to
// the SQL a test compares it with.
#pragma once

#include <string>

namespace tarnik::test {

// Pins the clock for this process; every later call does nothing. Answers true.
bool pin_today();

// The pinned day, "YYYY-MM-DD".
std::string today();

}  // namespace tarnik::test
