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
  // Each statement is finalised before the transaction ends, as ROLLBACK requires.
  Status written = [&]() -> Status {
    {
      auto ins = Stmt::prepare(conn, sql.insert);
      if (!ins) return std::move(ins).take_error();
      TARNIK_TRY(ins->bind_all(id, party_id, user_id, kind, amount, notes, now));
      TARNIK_TRY(ins->exec());
    }
    auto up = Stmt::prepare(conn, sql.update);
    if (!up) return std::move(up).take_error();
    TARNIK_TRY(up->bind_all(delta, party_id));
    return up->exec();
  }();
  if (!written) {
    txn.rollback();
    return written;
  }
  return txn.commit();
}

}  // namespace tarnik::db
