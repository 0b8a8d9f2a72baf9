// Store maintenance and the single-row lookups.
#include <limits>

#include "db/database.h"
#include "db/row_reader.h"
#include "db/sqlite.h"
#include "db/write_txn.h"

namespace tarnik::db {

namespace {

// Deletion order: rows before the rows they reference.
constexpr const char* kResetStatements[] = {
    "DELETE FROM sale_items",         "DELETE FROM sales",
    "DELETE FROM stock_transactions", "DELETE FROM stock_transfers",
    "DELETE FROM customer_ledger",    "DELETE FROM service_orders",
    "DELETE FROM expenses",           "DELETE FROM personnel_payments",
    "DELETE FROM personnel",          "DELETE FROM supplier_ledger",
    "DELETE FROM suppliers",          "DELETE FROM calendar_events",
    "DELETE FROM campaigns",          "DELETE FROM sync_queue",
    "DELETE FROM products",           "DELETE FROM customers",
};

}  // namespace

// Counts by username, so an administrator who was renamed is not found here; seed_admin therefore
// asks count_active_root_users as well.
Result<std::int64_t> Database::count_admin_users() {
  return scalar<std::int64_t>(conn_, "SELECT COUNT(*) FROM users WHERE username = 'admin'");
}

Result<std::int64_t> Database::count_categories() {
  return scalar<std::int64_t>(conn_, "SELECT COUNT(*) FROM product_categories");
}

// A deactivated root user does not count, since seed_admin looks for someone who can still sign
// in.
Result<std::int64_t> Database::count_active_root_users() {
  return scalar<std::int64_t>(conn_, "SELECT COUNT(*) FROM users WHERE role_id = 'root' AND is_active = 1");
}

// A failed read answers false, just like a missing branch, so resolve_branch_id then goes on to
// its fallback.
bool Database::branch_id_exists(const std::string& id) {
  auto r = exists(conn_, "SELECT 1 FROM branches WHERE id = ?", id);
  return r && *r;
}

Result<bool> Database::user_id_exists(const std::string& id) {
  return exists(conn_, "SELECT 1 FROM users WHERE id = ?", id);
}

Result<bool> Database::customer_id_exists(const std::string& id) {
  return exists(conn_, "SELECT 1 FROM customers WHERE id = ?", id);
}

// Keeps an id that exists, otherwise takes a branch from the table. Without an ORDER BY, which one
// comes back is not fixed when there are several. With no branch or a failed read the given id
// returns unchanged, so callers can't take the result as proof that the branch exists.
std::string Database::resolve_branch_id(const std::string& id) {
  if (branch_id_exists(id)) return id;
  auto st = Stmt::prepare(conn_, "SELECT id FROM branches LIMIT 1");
  if (st) {
    auto row = st->step();
    if (row && *row && sqlite3_column_type(st->raw(), 0) == SQLITE_TEXT) return st->text(0);
  }
  return id;
}

// All deletes share one transaction, and a failing one returns before the commit. Users, roles,
// branches and product categories are not in the list and stay.
Status Database::reset_database() {
  WriteTxn txn(conn_);
  TARNIK_TRY(txn.begin());
  for (const char* sql : kResetStatements) TARNIK_TRY(exec_batch(conn_, sql));
  return txn.commit();
}

}  // namespace tarnik::db
