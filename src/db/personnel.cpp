// Staff and the payments made to them. A payment touches no other table.
#include "db/database.h"
#include "db/sqlite.h"
#include "util/time.h"
#include "util/ulid.h"

namespace tarnik::db {

Result<std::vector<Personnel>> Database::get_personnel() {
  return query<Personnel>(conn_,
                          "SELECT id, branch_id, full_name, role, phone, salary, start_date FROM personnel");
}

// An existing id has its whole row replaced, so the caller must pass every field, not just the
// changed ones. An unknown branch is swapped for an existing one where possible.
Result<std::string> Database::save_personnel(const Personnel& p) {
  return save_with_id(
      conn_,
      "INSERT OR REPLACE INTO personnel (id, branch_id, full_name, role, phone, salary, start_date) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      p.id, resolve_branch_id(p.branch_id), p.full_name, p.role, p.phone, p.salary, p.start_date);
}

// An id that matches no row still succeeds.
Status Database::delete_personnel(const std::string& id) {
  return run(conn_, "DELETE FROM personnel WHERE id = ?", id);
}

// Newest first, which works on text because record_personnel_payment writes every stamp with the
// same function.
Result<std::vector<PersonnelPayment>> Database::get_personnel_payments(const std::string& personnel_id) {
  return query<PersonnelPayment>(conn_,
                                 "SELECT id, personnel_id, amount, type, notes, created_at FROM "
                                 "personnel_payments WHERE personnel_id = ? ORDER BY created_at DESC",
                                 personnel_id);
}

// The id and created_at in `p` are ignored and made here, so calling twice with the same record
// stores two payments.
Status Database::record_personnel_payment(const PersonnelPayment& p) {
  return run(conn_,
             "INSERT INTO personnel_payments (id, personnel_id, amount, type, notes, created_at) "
             "VALUES (?, ?, ?, ?, ?, ?)",
             util::new_ulid(), p.personnel_id, p.amount, p.kind, p.notes, util::utc_stamp());
}

}  // namespace tarnik::db
