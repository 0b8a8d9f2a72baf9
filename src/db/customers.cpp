// Customers and their running accounts. A positive balance is what the customer owes the shop.
#include "db/database.h"
#include "db/ledger.h"
#include "db/row_reader.h"
#include "db/sqlite.h"
#include "util/ulid.h"

namespace tarnik::db {

Result<std::vector<Customer>> Database::get_customers() {
  auto st = Stmt::prepare(conn_,
                          "SELECT id, branch_id, type, name, tax_id, phone, email, balance, risk_limit FROM "
                          "customers ORDER BY name ASC");
  if (!st) return std::move(st).take_error();
  return read_rows<Customer>(*st);
}

Result<std::string> Database::save_customer(const Customer& c) {
  const std::string id = c.id.empty() ? util::new_ulid() : c.id;
  const std::string branch = resolve_branch_id(c.branch_id);
  auto st = Stmt::prepare(
      conn_,
      "INSERT OR REPLACE INTO customers (id, branch_id, type, name, tax_id, phone, email, balance, "
      "risk_limit) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind_all(id, branch, c.kind, c.name, c.tax_id, c.phone, c.email, c.balance, c.risk_limit));
  TARNIK_TRY(st->exec());
  return id;
}

Status Database::delete_customer(const std::string& id) {
  auto st = Stmt::prepare(conn_, "DELETE FROM customers WHERE id = ?");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind(1, id));
  return st->exec();
}

Result<std::vector<CustomerLedgerEntry>> Database::get_customer_ledger(const std::string& customer_id) {
  auto st =
      Stmt::prepare(conn_,
                    "SELECT id, customer_id, user_id, type, amount, notes, created_at FROM customer_ledger "
                    "WHERE customer_id = ? ORDER BY created_at DESC");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind(1, customer_id));
  return read_rows<CustomerLedgerEntry>(*st);
}

Status Database::record_customer_payment(const CustomerLedgerEntry& entry) {
  static constexpr LedgerStatements kSql{
      "INSERT INTO customer_ledger (id, customer_id, user_id, type, amount, notes, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      "UPDATE customers SET balance = balance + ? WHERE id = ?"};
  return write_ledger_entry(conn_, kSql, entry.customer_id, entry.user_id, entry.kind, entry.amount,
                            entry.notes);
}

}  // namespace tarnik::db
