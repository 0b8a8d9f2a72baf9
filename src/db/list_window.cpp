#include "db/list_window.h"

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
  auto done = write_rows_json(d, rows, out);
  if (!done) return std::move(done).take_error();
  out += '}';
  return out;
}

Status write_spilling(const codec::RecordDesc& d, Stmt& s, std::string& out, const TextSpill& spill) {
  constexpr size_t kPart = size_t{1} << 20;
  RowCheck after_row;
  if (spill) {
    after_row = [&](const Stmt&, std::string& text, size_t) {
      if (text.size() >= kPart) spill(text);
      return true;
    };
  }
  auto done = write_rows_json(d, s, out, after_row);
  if (!done) return std::move(done).take_error();
  return {};
}

Result<std::int64_t> count_of(Stmt& s) {
  auto row = s.step();
  if (!row) return std::move(row).take_error();
  if (!*row) return err("Query returned no rows");
  return s.integer(0);
}

}  // namespace tarnik::db
