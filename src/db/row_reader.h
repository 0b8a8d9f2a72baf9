// Builds records from result rows whose columns follow the record's declaration order.
//
// Typed reading: a text or number field refuses NULL (only optional texts take it); numbers
// accept INTEGER and REAL, whole numbers only INTEGER within range, booleans INTEGER (any
// non-zero value is true). A refused column fails the read with a text naming the column.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "util/record_codec.h"
#include "util/result.h"

namespace tarnik::db {

// Writes the statement's rows as the JSON array of the records `d` describes, without building
// them: byte for byte dump_json of the records read_rows reads, with the same acceptance of
// each column, and read_rows's text for the first unreadable row. Appends to `out` (which
// holds a part of the text after a failure). `after_row`, when given, sees each row once it is written
// (its text starts at `row_start`, its comma included) and may stop the walk by answering
// false: the answer is then false and the text lacks its closing bracket.
// With `RowForm::Arrays` each row is the array of its values in the record's field order
// instead of an object, for the caller to name once (see rows_as_json_arrays).
using RowCheck = std::function<bool(const Stmt& s, std::string& out, size_t row_start)>;
enum class RowForm { Objects, Arrays };
Result<bool> write_rows_json(const codec::RecordDesc& d, Stmt& s, std::string& out,
                             const RowCheck& after_row = {}, RowForm form = RowForm::Objects);

// A buffer for a list about as long as the last one written at that place, so that a long
// answer is not copied at every doubling of its buffer.
class SizeHint {
 public:
  std::string buffer() const {
    std::string out;
    const size_t n = last_.load(std::memory_order_relaxed);
    out.reserve(n + n / 8 + 64);
    return out;
  }
  void note(const std::string& out) { last_.store(out.size(), std::memory_order_relaxed); }

 private:
  std::atomic<size_t> last_{0};
};

template <class R>
Result<std::string> rows_as_json(Stmt& s, SizeHint& hint) {
  std::string out = hint.buffer();
  TARNIK_TRY(write_rows_json(R::desc(), s, out));
  hint.note(out);
  return out;
}

// The same rows as {"keys":[the record's keys],"rows":[[values in that order],...]}: the list
// without its keys written once per row, a third of the text for a catalogue.
template <class R>
Result<std::string> rows_as_json_arrays(Stmt& s, SizeHint& hint) {
  std::string out = hint.buffer();
  out += "{\"keys\":[";
  bool first = true;
  for (const auto& f : R::desc().fields) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += f.key;  // record keys are plain ASCII names
    out += '"';
  }
  out += "],\"rows\":";
  TARNIK_TRY(write_rows_json(R::desc(), s, out, {}, RowForm::Arrays));
  out += '}';
  hint.note(out);
  return out;
}

}  // namespace tarnik::db
