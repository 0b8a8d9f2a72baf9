// Suppliers and their running accounts. A positive balance is what the shop owes the supplier.
#include "db/database.h"
#include "db/ledger.h"
#include "db/row_reader.h"
#include "db/sqlite.h"
#include "util/ulid.h"

namespace tarnik::db {

Result<std::vector<Supplier>> Database::get_suppliers() {
  auto st = Stmt::prepare(
      conn_, "SELECT id, branch_id, company_name, contact_name, phone, balance, category FROM suppliers");
  if (!st) return std::move(st).take_error();
  return read_rows<Supplier>(*st);
}

Result<std::string> Database::save_supplier(const Supplier& s) {
  const std::string id = s.id.empty() ? util::new_ulid() : s.id;
  const std::string branch = resolve_branch_id(s.branch_id);
  auto st = Stmt::prepare(
      conn_,
      "INSERT OR REPLACE INTO suppliers (id, branch_id, company_name, contact_name, phone, balance, "
      "category) VALUES (?, ?, ?, ?, ?, ?, ?)");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind_all(id, branch, s.company_name, s.contact_name, s.phone, s.balance, s.category));
  TARNIK_TRY(st->exec());
  return id;
}

Status Database::delete_supplier(const std::string& id) {
  auto st = Stmt::prepare(conn_, "DELETE FROM suppliers WHERE id = ?");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind(1, id));
  return st->exec();
}

Result<std::vector<SupplierLedgerEntry>> Database::get_supplier_ledger(const std::string& supplier_id) {
  auto st =
      Stmt::prepare(conn_,
                    "SELECT id, supplier_id, user_id, type, amount, notes, created_at FROM supplier_ledger "
                    "WHERE supplier_id = ? ORDER BY created_at DESC");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind(1, supplier_id));
  return read_rows<SupplierLedgerEntry>(*st);
}

Status Database::record_supplier_payment(const SupplierLedgerEntry& entry) {
  static constexpr LedgerStatements kSql{
      "INSERT INTO supplier_ledger (id, supplier_id, user_id, type, amount, notes, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      "UPDATE suppliers SET balance = balance + ? WHERE id = ?"};
  return write_ledger_entry(conn_, kSql, entry.supplier_id, entry.user_id, entry.kind, entry.amount,
                            entry.notes);
}

}  // namespace tarnik::db
