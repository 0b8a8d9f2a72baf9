// The windows of the long lists and the lists written in parts, private to the db folder.
#pragma once

#include <optional>
#include <string>

#include "db/database.h"
#include "db/row_reader.h"

namespace tarnik::db {

// The most rows one window may ask for: a screen asks for what it shows and a little more.
inline constexpr std::int64_t kMaxWindowRows = 1000;

// A window's bounds: a start of 0 or more and from 1 to kMaxWindowRows rows.
Status check_window(const ListWindow& w);

// {"total":N,"rows":[...]} with the statement's rows, total null when not given.
Result<std::string> window_json(const codec::RecordDesc& d, Stmt& rows, std::optional<std::int64_t> total);

// The statement's rows as write_rows_json writes them, handed to `spill` (when set) in parts of
// about a megabyte as they are written; what is left stays in `out`.
Status write_spilling(const codec::RecordDesc& d, Stmt& s, std::string& out, const TextSpill& spill);

}  // namespace tarnik::db
