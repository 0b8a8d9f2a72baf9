// Customers and their running accounts. A positive balance is what the customer owes the shop.
#include "db/database.h"
#include "db/ledger.h"
#include "db/sqlite.h"

namespace tarnik::db {

Result<std::vector<Customer>> Database::get_customers() {
  return query<Customer>(conn_,
                         "SELECT id, branch_id, type, name, tax_id, phone, email, balance, risk_limit FROM "
                         "customers ORDER BY name ASC");
}

// An existing row with this id is replaced whole, balance included, so the caller must pass the
// current balance or ledger changes made since are overwritten. An unknown branch id falls back to
// the first branch's.
Result<std::string> Database::save_customer(const Customer& c) {
  return save_with_id(
      conn_,
      "INSERT OR REPLACE INTO customers (id, branch_id, type, name, tax_id, phone, email, balance, "
      "risk_limit) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      c.id, resolve_branch_id(c.branch_id), c.kind, c.name, c.tax_id, c.phone, c.email, c.balance,
      c.risk_limit);
}

// Foreign keys are on for this connection, so constraints of tables that reference the customer
// apply here.
Status Database::delete_customer(const std::string& id) {
  return run(conn_, "DELETE FROM customers WHERE id = ?", id);
}

// Entries with equal created_at come back in no fixed order.
Result<std::vector<CustomerLedgerEntry>> Database::get_customer_ledger(const std::string& customer_id) {
  return query<CustomerLedgerEntry>(conn_,
                                    "SELECT id, customer_id, user_id, type, amount, notes, created_at FROM "
                                    "customer_ledger WHERE customer_id = ? ORDER BY created_at DESC",
                                    customer_id);
}

Status Database::record_customer_payment(const CustomerLedgerEntry& entry) {
  // The update only adds, so the sign must be in the bound amount: from a balance of 100, a
  // "PAYMENT" of 30 binds -30 and leaves 70.
  static constexpr LedgerStatements kSql{
      "INSERT INTO customer_ledger (id, customer_id, user_id, type, amount, notes, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      "UPDATE customers SET balance = balance + ? WHERE id = ?"};
  // The entry's own id and created_at are not passed on, so values the caller sets there have no
  // effect.
  return write_ledger_entry(conn_, kSql, entry.customer_id, entry.user_id, entry.kind, entry.amount,
                            entry.notes);
}

}  // namespace tarnik::db
