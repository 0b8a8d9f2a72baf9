// Suppliers and their running accounts. A positive balance is what the shop owes the supplier.
#include "db/database.h"
#include "db/ledger.h"
#include "db/sqlite.h"

namespace tarnik::db {

Result<std::vector<Supplier>> Database::get_suppliers() {
  return query<Supplier>(
      conn_, "SELECT id, branch_id, company_name, contact_name, phone, balance, category FROM suppliers");
}

// An existing row with this id is replaced whole, balance included, so the caller must pass the
// balance that is to stand.
Result<std::string> Database::save_supplier(const Supplier& s) {
  return save_with_id(
      conn_,
      "INSERT OR REPLACE INTO suppliers (id, branch_id, company_name, contact_name, phone, balance, "
      "category) VALUES (?, ?, ?, ?, ?, ?, ?)",
      s.id, resolve_branch_id(s.branch_id), s.company_name, s.contact_name, s.phone, s.balance, s.category);
}

Status Database::delete_supplier(const std::string& id) {
  // An unknown id also succeeds, because a DELETE that matches nothing is no error.
  return run(conn_, "DELETE FROM suppliers WHERE id = ?", id);
}

Result<std::vector<SupplierLedgerEntry>> Database::get_supplier_ledger(const std::string& supplier_id) {
  // The stamps are compared as stored, and entries with equal stamps come in no fixed order.
  return query<SupplierLedgerEntry>(conn_,
                                    "SELECT id, supplier_id, user_id, type, amount, notes, created_at FROM "
                                    "supplier_ledger WHERE supplier_id = ? ORDER BY created_at DESC",
                                    supplier_id);
}

Status Database::record_supplier_payment(const SupplierLedgerEntry& entry) {
  // The second statement adds whatever is bound to it, so a debt falls only when a negative number
  // arrives: a balance of 500 with -200 bound becomes 300.
  static constexpr LedgerStatements kSql{
      "INSERT INTO supplier_ledger (id, supplier_id, user_id, type, amount, notes, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      "UPDATE suppliers SET balance = balance + ? WHERE id = ?"};
  return write_ledger_entry(conn_, kSql, entry.supplier_id, entry.user_id, entry.kind, entry.amount,
                            entry.notes);
}

}  // namespace tarnik::db
