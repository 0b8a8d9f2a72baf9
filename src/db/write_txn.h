// One multi-statement write, private to the db folder.
//
// begin() sends "BEGIN DEFERRED"; when it fails nothing else is sent. Once begun, every way out
// of the scope that did not commit sends "ROLLBACK" while the connection is still inside a
// transaction (the engine may already have rolled back on its own, e.g. after SQLITE_FULL), and
// the ROLLBACK's own failure is ignored: the caller answers the first failure's text. A failed
// COMMIT is rolled back the same way, so the connection is never left inside a transaction.
#pragma once

#include <sqlite3.h>

#include "db/sqlite.h"
#include "util/result.h"

namespace tarnik::db {

class WriteTxn {
 public:
  explicit WriteTxn(sqlite3* conn) : conn_(conn) {}
  WriteTxn(const WriteTxn&) = delete;
  WriteTxn& operator=(const WriteTxn&) = delete;
  ~WriteTxn() { rollback(); }

  Status begin() {
    auto st = exec_batch(conn_, "BEGIN DEFERRED");
    open_ = st.ok();
    return st;
  }

  Status commit() {
    auto st = exec_batch(conn_, "COMMIT");
    if (st) open_ = false;
    rollback();
    return st;
  }

  // Statements prepared inside the transaction must be finalised (or reset) before this runs,
  // or the ROLLBACK of an older engine would fail with SQLITE_BUSY.
  void rollback() {
    if (open_ && !sqlite3_get_autocommit(conn_)) (void)exec_batch(conn_, "ROLLBACK");
    open_ = false;
  }

 private:
  sqlite3* conn_;
  bool open_ = false;
};

}  // namespace tarnik::db
