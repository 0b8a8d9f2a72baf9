// Builds records from result rows whose columns follow the record's declaration order.
//
// Typed reading: a text or number field refuses NULL (only optional texts take it); numbers
// accept INTEGER and REAL, whole numbers only INTEGER within range, booleans INTEGER (any
// non-zero value is true). A refused column fails the read with a text naming the column.
#pragma once

#include <vector>

#include "db/sqlite.h"
#include "util/record_codec.h"
#include "util/result.h"

namespace tarnik::db {

Status read_row_into(const codec::RecordDesc& d, void* rec, const Stmt& s, int first_col = 0);

template <class R>
Result<R> read_row(const Stmt& s, int first_col = 0) {
  R r{};
  TARNIK_TRY(read_row_into(R::desc(), &r, s, first_col));
  return r;
}

// Steps a prepared, bound statement to its end; the first unreadable row fails the whole read.
template <class R>
Result<std::vector<R>> read_rows(Stmt& s) {
  std::vector<R> out;
  for (;;) {
    auto more = s.step();
    if (!more) return std::move(more).take_error();
    if (!*more) return out;
    // Read in place: a long list would otherwise move every record once more.
    TARNIK_TRY(read_row_into(R::desc(), &out.emplace_back(), s));
  }
}

}  // namespace tarnik::db
