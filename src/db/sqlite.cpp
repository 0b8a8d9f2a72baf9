/*
 * Wraps SQLite's prepared statements so that each handle is released by scope and each result code
 * becomes a Status or Result. A statement comes from a one-off prepare or from the cache, takes
 * its values through bind, and is advanced by step; the column readers then look at the row that
 * step left current. Error text is taken from the connection right after the failing call, because
 * a later call on it replaces the message.
 */
#include "db/sqlite.h"

namespace tarnik::db {

std::string db_error_text(sqlite3* conn) {
  const char* m = conn ? sqlite3_errmsg(conn) : nullptr;
  // A null connection is what opening leaves behind when SQLite cannot allocate one, hence this
  // text.
  return m ? m : "out of memory";
}

namespace {
// Null covers a default or moved-from Stmt. A cached statement needs both calls: a reset alone
// keeps the bound values, and the next user would inherit them.
void release(sqlite3_stmt* s, bool owned) {
  if (!s) return;
  if (owned) {
    sqlite3_finalize(s);
  } else {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
}
}  // namespace

Stmt& Stmt::operator=(Stmt&& o) noexcept {
  if (this != &o) {
    release(s_, owned_);
    s_ = o.s_;
    conn_ = o.conn_;
    owned_ = o.owned_;
    // Otherwise both objects would release the same handle.
    o.s_ = nullptr;
  }
  return *this;
}

Stmt::~Stmt() { release(s_, owned_); }

Result<Stmt> Stmt::prepare(sqlite3* conn, std::string_view sql) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(conn, sql.data(), static_cast<int>(sql.size()), &s, nullptr);
  if (rc != SQLITE_OK) {
    if (s) sqlite3_finalize(s);
    return err(db_error_text(conn));
  }
  return Stmt(s, conn);
}

StmtCache::~StmtCache() {
  for (auto& [sql, s] : kept_) sqlite3_finalize(s);
}

Result<Stmt> StmtCache::get(const char* sql) {
  for (auto& [text, s] : kept_) {
    if (text == sql) return Stmt(s, conn_, false);
  }
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v3(conn_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
    if (s) sqlite3_finalize(s);
    return err(db_error_text(conn_));
  }
  kept_.emplace_back(sql, s);
  return Stmt(s, conn_, false);
}

namespace {
Status check(int rc, sqlite3* conn) {
  if (rc == SQLITE_OK) return {};
  return err(db_error_text(conn));
}
}  // namespace

Status Stmt::bind(int i, std::string_view v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the view may end before step
  // runs.
  return check(sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT), conn_);
}
Status Stmt::bind(int i, double v) { return check(sqlite3_bind_double(s_, i, v), conn_); }
Status Stmt::bind(int i, std::int64_t v) { return check(sqlite3_bind_int64(s_, i, v), conn_); }
Status Stmt::bind_null(int i) { return check(sqlite3_bind_null(s_, i), conn_); }

Result<bool> Stmt::step() {
  int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return err(db_error_text(conn_));
}

Status Stmt::exec() {
  for (;;) {
    TARNIK_TRY_ASSIGN(const bool row, step());
    if (!row) return {};
  }
}

Status Stmt::reset() {
  // The code returned here repeats the failure of the last step, which step has already reported.
  // Bindings survive.
  sqlite3_reset(s_);
  return {};
}

bool Stmt::is_null(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }

std::string Stmt::text(int col) const {
  const auto* p = sqlite3_column_text(s_, col);
  if (!p) return {};
  // The length is asked for after the text, since fetching the text may convert the value and
  // change its size.
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s_, col)));
}

std::string_view Stmt::text_view(int col, int type) const {
  const void* p = type == SQLITE_TEXT ? sqlite3_column_blob(s_, col) : sqlite3_column_text(s_, col);
  if (!p) return {};
  return {static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s_, col))};
}

std::optional<std::string> Stmt::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}

double Stmt::real(int col) const { return sqlite3_column_double(s_, col); }

std::optional<double> Stmt::opt_real(int col) const {
  if (is_null(col)) return std::nullopt;
  return real(col);
}

std::int64_t Stmt::integer(int col) const { return sqlite3_column_int64(s_, col); }

Status exec_batch(sqlite3* conn, const char* sql) {
  char* msg = nullptr;
  int rc = sqlite3_exec(conn, sql, nullptr, nullptr, &msg);
  if (rc == SQLITE_OK) return {};
  std::string text = msg ? msg : db_error_text(conn);
  sqlite3_free(msg);
  return err(text);
}

}  // namespace tarnik::db
