// Engine errors on demand: every step of one chosen statement is interrupted, so the engine
// answers "interrupted" in the middle of an operation on a real connection.
#pragma once

#include <sqlite3.h>

#include <string>

namespace tarnik::test {

class InterruptStatement {
 public:
  // On `conn`; without one, on every connection opened while this lives (a store's start-up).
  explicit InterruptStatement(std::string sql, sqlite3* conn = nullptr) : conn_(conn) {
    target() = std::move(sql);
    if (conn_)
      sqlite3_progress_handler(conn_, 1, &InterruptStatement::check, conn_);
    else
      sqlite3_auto_extension(reinterpret_cast<void (*)()>(&InterruptStatement::on_open));
  }
  ~InterruptStatement() {
    if (conn_)
      sqlite3_progress_handler(conn_, 0, nullptr, nullptr);
    else
      sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&InterruptStatement::on_open));
    target().clear();
  }
  InterruptStatement(const InterruptStatement&) = delete;
  InterruptStatement& operator=(const InterruptStatement&) = delete;

 private:
  static std::string& target() {
    static std::string sql;
    return sql;
  }
  static int check(void* conn) {
    auto* db = static_cast<sqlite3*>(conn);
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
      const char* sql = sqlite3_sql(s);
      if (sql && sqlite3_stmt_busy(s) && target() == sql) return 1;
    }
    return 0;
  }
  static int on_open(sqlite3* db, const char**, const void*) {
    sqlite3_progress_handler(db, 1, &InterruptStatement::check, db);
    return SQLITE_OK;
  }
  sqlite3* conn_;
};

}  // namespace tarnik::test
