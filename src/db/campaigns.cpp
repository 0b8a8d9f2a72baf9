// Campaigns: records only; no sale or price reads them.
#include "db/database.h"
#include "db/row_reader.h"
#include "db/sqlite.h"
#include "util/ulid.h"

namespace tarnik::db {

Result<std::vector<Campaign>> Database::get_campaigns() {
  auto st = Stmt::prepare(
      conn_, "SELECT id, title, description, kind, value, start_date, end_date, is_active FROM campaigns");
  if (!st) return std::move(st).take_error();
  return read_rows<Campaign>(*st);
}

Status Database::save_campaign(const Campaign& c) {
  const std::string id = c.id.empty() ? util::new_ulid() : c.id;
  auto st = Stmt::prepare(
      conn_,
      "INSERT OR REPLACE INTO campaigns (id, title, description, kind, value, start_date, end_date, "
      "is_active) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(
      st->bind_all(id, c.title, c.description, c.kind, c.value, c.start_date, c.end_date, c.is_active));
  return st->exec();
}

Status Database::delete_campaign(const std::string& id) {
  auto st = Stmt::prepare(conn_, "DELETE FROM campaigns WHERE id = ?");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind(1, id));
  return st->exec();
}

}  // namespace tarnik::db
