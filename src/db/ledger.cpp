#include "db/ledger.h"

#include "db/sqlite.h"
#include "db/write_txn.h"
#include "util/time.h"
#include "util/ulid.h"

namespace tarnik::db {

Status write_ledger_entry(sqlite3* conn, const LedgerStatements& sql, const std::string& party_id,
                          const std::string& user_id, const std::string& kind, double amount,
                          const OptText& notes) {
  const std::string id = util::new_ulid();
  const std::string now = util::utc_stamp();
  const double delta = kind == "PAYMENT" ? -amount : amount;

  WriteTxn txn(conn);
  TARNIK_TRY(txn.begin());
  // Each statement is finalised as it ends, before the transaction does, as ROLLBACK requires.
  TARNIK_TRY(run(conn, sql.insert, id, party_id, user_id, kind, amount, notes, now));
  TARNIK_TRY(run(conn, sql.update, delta, party_id));
  return txn.commit();
}

}  // namespace tarnik::db
