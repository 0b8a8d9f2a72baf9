// Staff and the payments made to them. A payment touches no other table.
#include "db/database.h"
#include "db/row_reader.h"
#include "db/sqlite.h"
#include "util/time.h"
#include "util/ulid.h"

namespace tarnik::db {

Result<std::vector<Personnel>> Database::get_personnel() {
  auto st =
      Stmt::prepare(conn_, "SELECT id, branch_id, full_name, role, phone, salary, start_date FROM personnel");
  if (!st) return std::move(st).take_error();
  return read_rows<Personnel>(*st);
}

Result<std::string> Database::save_personnel(const Personnel& p) {
  const std::string id = p.id.empty() ? util::new_ulid() : p.id;
  const std::string branch = resolve_branch_id(p.branch_id);
  auto st = Stmt::prepare(
      conn_,
      "INSERT OR REPLACE INTO personnel (id, branch_id, full_name, role, phone, salary, start_date) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind_all(id, branch, p.full_name, p.role, p.phone, p.salary, p.start_date));
  TARNIK_TRY(st->exec());
  return id;
}

Status Database::delete_personnel(const std::string& id) {
  auto st = Stmt::prepare(conn_, "DELETE FROM personnel WHERE id = ?");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind(1, id));
  return st->exec();
}

Result<std::vector<PersonnelPayment>> Database::get_personnel_payments(const std::string& personnel_id) {
  auto st = Stmt::prepare(conn_,
                          "SELECT id, personnel_id, amount, type, notes, created_at FROM personnel_payments "
                          "WHERE personnel_id = ? ORDER BY created_at DESC");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind(1, personnel_id));
  return read_rows<PersonnelPayment>(*st);
}

Status Database::record_personnel_payment(const PersonnelPayment& p) {
  auto st =
      Stmt::prepare(conn_,
                    "INSERT INTO personnel_payments (id, personnel_id, amount, type, notes, created_at) "
                    "VALUES (?, ?, ?, ?, ?, ?)");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind_all(util::new_ulid(), p.personnel_id, p.amount, p.kind, p.notes, util::utc_stamp()));
  return st->exec();
}

}  // namespace tarnik::db
