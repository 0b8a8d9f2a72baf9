/*
 * Answers one page of a long list as JSON, and writes whole lists out in parts. A page request
 * passes the bounds check, then the optional count, then the row statement, and the first failure
 * ends the call with its error. The search text is lowered once and the same needle goes to the
 * count and to the rows, so both statements must filter alike for the total to fit the rows.
 */
#include "db/list_window.h"

#include "db/text_match.h"

namespace tarnik::db {

Status check_window(const ListWindow& w) {
  if (w.offset < 0 || w.limit < 1 || w.limit > kMaxWindowRows) {
    return err("Liste Hatası: başlangıç 0 ya da daha büyük, satır sayısı 1 ile " +
               std::to_string(kMaxWindowRows) + " arasında olmalı.");
  }
  return {};
}

Result<std::string> window_json(const codec::RecordDesc& d, Stmt& rows, std::optional<std::int64_t> total) {
  std::string out = "{\"total\":";
  out += total ? std::to_string(*total) : "null";
  out += ",\"rows\":";
  TARNIK_TRY(write_rows_json(d, rows, out));
  out += '}';
  return out;
}

Status write_spilling(const codec::RecordDesc& d, Stmt& s, std::string& out, const TextSpill& spill) {
  constexpr size_t kPart = size_t{1} << 20;
  RowCheck after_row;
  if (spill) {
    // The size is tested after a row, so a part can pass 1 MiB by the row that crossed it. `spill`
    // must empty the text, or it is called again after every later row.
    after_row = [&](const Stmt&, std::string& text, size_t) {
      if (text.size() >= kPart) spill(text);
      return true;
    };
  }
  TARNIK_TRY(write_rows_json(d, s, out, after_row));
  return {};
}

Result<std::string> Database::list_window(const ListWindow& w, const codec::RecordDesc& d,
                                          const WindowStatements& sql) {
  TARNIK_TRY(check_window(w));
  const std::string needle = lower_text(w.search);
  std::optional<std::int64_t> total;
  if (w.count) {
    if (needle.empty()) {
      TARNIK_TRY_ASSIGN(auto all, kept(sql.count_all));
      TARNIK_TRY_ASSIGN(total, scalar<std::int64_t>(all));
    } else {
      TARNIK_TRY_ASSIGN(auto matching, kept(sql.count_matching));
      TARNIK_TRY_ASSIGN(total, scalar<std::int64_t>(matching, needle));
    }
  }
  TARNIK_TRY_ASSIGN(auto rows, kept(sql.rows));
  // The row statement takes needle, limit and offset in this order, and gets the needle even when
  // it is empty.
  TARNIK_TRY(rows.bind_all(needle, w.limit, w.offset));
  return window_json(d, rows, total);
}

}  // namespace tarnik::db
