// Time stamps the program writes: RFC 3339 in UTC with a fixed number of fraction digits, so
// that texts sort in time order and SQLite's date functions read them.
#pragma once

#include <string>

namespace tarnik::util {

// e.g. "2026-12-15T21:53:22.123456Z"
std::string now_rfc3339();

}  // namespace tarnik::util
