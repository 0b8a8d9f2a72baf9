// Small RAII layer over the SQLite C API. SQL text is constant; values go in through `?`
// parameters only. Errors are the engine's own message text, unchanged.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"

namespace tarnik::db {

// How long a statement waits for another connection's lock before it fails as busy.
inline constexpr int kBusyTimeoutMs = 5000;

// Shortens the connection's wait for a foreign lock while it lives: for writes that may be
// put off rather than hold up the caller.
class ShortBusyWait {
 public:
  explicit ShortBusyWait(sqlite3* conn, int ms = 250) : conn_(conn) { sqlite3_busy_timeout(conn_, ms); }
  ~ShortBusyWait() { sqlite3_busy_timeout(conn_, kBusyTimeoutMs); }
  ShortBusyWait(const ShortBusyWait&) = delete;
  ShortBusyWait& operator=(const ShortBusyWait&) = delete;

 private:
  sqlite3* conn_;
};

// The engine's message for the connection's last error.
std::string db_error_text(sqlite3* conn);

class Stmt {
 public:
  Stmt() = default;
  Stmt(Stmt&& o) noexcept : s_(o.s_), conn_(o.conn_), owned_(o.owned_) { o.s_ = nullptr; }
  Stmt& operator=(Stmt&& o) noexcept;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt();

  static Result<Stmt> prepare(sqlite3* conn, std::string_view sql);

  // Bind by 1-based position. Texts as text, doubles as real, bools as 0/1, nullopt as NULL.
  Status bind(int i, std::string_view v);
  Status bind(int i, const char* v) { return bind(i, std::string_view(v)); }
  Status bind(int i, const std::string& v) { return bind(i, std::string_view(v)); }
  Status bind(int i, double v);
  Status bind(int i, std::int64_t v);
  Status bind(int i, int v) { return bind(i, static_cast<std::int64_t>(v)); }
  Status bind(int i, bool v) { return bind(i, static_cast<std::int64_t>(v ? 1 : 0)); }
  Status bind_null(int i);
  template <class T>
  Status bind(int i, const std::optional<T>& v) {
    return v ? bind(i, *v) : bind_null(i);
  }
  // Binds every argument in order from position 1.
  template <class... A>
  Status bind_all(const A&... a) {
    int i = 0;
    Status st;
    ((st.ok() ? (void)(st = bind(++i, a)) : (void)0), ...);
    return st;
  }

  // true: a row is ready; false: done.
  Result<bool> step();
  // Steps to completion, for statements without rows.
  Status exec();
  Status reset();

  bool is_null(int col) const;
  std::string text(int col) const;  // NULL reads as ""
  std::optional<std::string> opt_text(int col) const;
  // The column's text where the engine keeps it, valid until the next step; `type` is the
  // column's storage class. A stored text is read as its bytes (the store is UTF-8), which
  // spares the terminated copy sqlite3_column_text makes of it; a number is read as its text.
  std::string_view text_view(int col, int type) const;
  double real(int col) const;
  std::optional<double> opt_real(int col) const;
  std::int64_t integer(int col) const;
  bool boolean(int col) const { return integer(col) != 0; }

  sqlite3_stmt* raw() const { return s_; }

 private:
  friend class StmtCache;
  Stmt(sqlite3_stmt* s, sqlite3* c, bool owned = true) : s_(s), conn_(c), owned_(owned) {}
  sqlite3_stmt* s_ = nullptr;
  sqlite3* conn_ = nullptr;
  bool owned_ = true;  // false: kept by a StmtCache, reset and unbound instead of finalised
};

// Statements prepared once per connection and kept for its life, for the calls whose own work
// is small beside the parsing of their text. A Stmt handed out is reset and its parameters
// cleared when it goes out of scope, so no read stays open between calls; one statement is
// handed out once at a time. Keyed by the address of the SQL text: pass string literals only.
class StmtCache {
 public:
  explicit StmtCache(sqlite3* conn) : conn_(conn) {}
  StmtCache(const StmtCache&) = delete;
  StmtCache& operator=(const StmtCache&) = delete;
  ~StmtCache();
  Result<Stmt> get(const char* sql);

 private:
  sqlite3* conn_;
  std::vector<std::pair<const char*, sqlite3_stmt*>> kept_;
};

// Runs SQL text of one or more statements without parameters.
Status exec_batch(sqlite3* conn, const char* sql);

}  // namespace tarnik::db
