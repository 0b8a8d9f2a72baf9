// Branches of the one company. The company id is written as sent, never resolved.
#include "db/database.h"
#include "db/row_reader.h"
#include "db/sqlite.h"
#include "util/ulid.h"

namespace tarnik::db {

Result<std::vector<Branch>> Database::get_branches() {
  auto st = Stmt::prepare(conn_, "SELECT id, company_id, name, address, phone FROM branches");
  if (!st) return std::move(st).take_error();
  return read_rows<Branch>(*st);
}

// Replacing a branch that other rows point to succeeds: the row is back under the same id
// before the statement ends.
Result<std::string> Database::save_branch(const Branch& b) {
  const std::string id = b.id.empty() ? util::new_ulid() : b.id;
  auto st = Stmt::prepare(
      conn_, "INSERT OR REPLACE INTO branches (id, company_id, name, address, phone) VALUES (?, ?, ?, ?, ?)");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind_all(id, b.company_id, b.name, b.address, b.phone));
  TARNIK_TRY(st->exec());
  return id;
}

Status Database::delete_branch(const std::string& id) {
  auto st = Stmt::prepare(conn_, "DELETE FROM branches WHERE id = ?");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind(1, id));
  return st->exec();
}

}  // namespace tarnik::db
