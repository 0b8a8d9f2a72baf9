// The screens' text search, done in the store: "contains, both compared in lower case" with the
// lower case the page's own (String.prototype.toLowerCase: Unicode's full default mapping, no
// locale, so "İ" becomes "i̇" and "I" becomes "i" as in the page).
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "util/result.h"

namespace tarnik::db {

// The text in lower case; bytes that are not UTF-8 read as U+FFFD.
std::string lower_text(std::string_view s);

// Adds lower_has(text, needle) to the connection: 1 when lower_text(text) contains `needle`
// (already in lower case; a NULL text counts as empty), else 0.
Status register_text_match(sqlite3* conn);

}  // namespace tarnik::db
