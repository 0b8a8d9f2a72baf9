// Branches of the one company. The company id is written as sent, never resolved.
#include "db/database.h"
#include "db/sqlite.h"

namespace tarnik::db {

Result<std::vector<Branch>> Database::get_branches() {
  return query<Branch>(conn_, "SELECT id, company_id, name, address, phone FROM branches");
}

// Replacing a branch that other rows point to succeeds: the row is back under the same id
// before the statement ends.
Result<std::string> Database::save_branch(const Branch& b) {
  return save_with_id(
      conn_, "INSERT OR REPLACE INTO branches (id, company_id, name, address, phone) VALUES (?, ?, ?, ?, ?)",
      b.id, b.company_id, b.name, b.address, b.phone);
}

Status Database::delete_branch(const std::string& id) {
  return run(conn_, "DELETE FROM branches WHERE id = ?", id);
}

}  // namespace tarnik::db
