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
#include "util/ulid.h"

namespace tarnik::codec {
struct RecordDesc;
}

namespace tarnik::db {

// Shortens the connection's wait for a foreign lock while it lives, then puts back the
// connection's own (`usual_ms`): for writes that may be put off rather than hold up the caller.
class ShortBusyWait {
 public:
  ShortBusyWait(sqlite3* conn, int usual_ms, int ms = 250) : conn_(conn), usual_ms_(usual_ms) {
    sqlite3_busy_timeout(conn_, ms);
  }
  ~ShortBusyWait() { sqlite3_busy_timeout(conn_, usual_ms_); }
  ShortBusyWait(const ShortBusyWait&) = delete;
  ShortBusyWait& operator=(const ShortBusyWait&) = delete;

 private:
  sqlite3* conn_;
  int usual_ms_;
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

// --- statements in one call --------------------------------------------------------------
// Each prepares `sql`, binds `args` by type from position 1 (Stmt::bind) and finishes the
// statement before it returns (a form that takes a prepared Stmt, a kept one say, binds and
// steps that instead). Rows are read by the record reader (db/row_reader.cpp): the
// columns follow the record's declaration order, and a column the record does not take fails
// the call with a text naming it.

// Reads the current row's columns, from `first_col` on, into the record `d` describes.
Status read_row_into(const codec::RecordDesc& d, void* rec, const Stmt& s, int first_col = 0);
// Reads one column as a value: a whole number as INTEGER only (a 32-bit one within range), a
// float from INTEGER or REAL, a text from anything but NULL and BLOB, an optional text NULL too.
Status read_value(const Stmt& s, int col, std::int64_t& out);
Status read_value(const Stmt& s, int col, std::int32_t& out);
Status read_value(const Stmt& s, int col, double& out);
Status read_value(const Stmt& s, int col, bool& out);
Status read_value(const Stmt& s, int col, std::string& out);
Status read_value(const Stmt& s, int col, std::optional<std::string>& out);

template <class R>
Result<R> read_row(const Stmt& s, int first_col = 0) {
  R r{};
  TARNIK_TRY(read_row_into(R::desc(), &r, s, first_col));
  return r;
}

// Steps a prepared, bound statement to its end; the first unreadable row fails the whole read.
template <class R>
Result<std::vector<R>> read_rows(Stmt& s) {
  std::vector<R> out;
  for (;;) {
    TARNIK_TRY_ASSIGN(const bool more, s.step());
    if (!more) return out;
    // Read in place: a long list would otherwise move every record once more.
    TARNIK_TRY(read_row_into(R::desc(), &out.emplace_back(), s));
  }
}

template <class... A>
Result<Stmt> bound(sqlite3* conn, std::string_view sql, const A&... args) {
  TARNIK_TRY_ASSIGN(Stmt st, Stmt::prepare(conn, sql));
  TARNIK_TRY(st.bind_all(args...));
  return st;
}

// A statement without rows.
template <class... A>
Status run(sqlite3* conn, std::string_view sql, const A&... args) {
  TARNIK_TRY_ASSIGN(Stmt st, bound(conn, sql, args...));
  return st.exec();
}

// Every row as a record R.
template <class R, class... A>
Result<std::vector<R>> query(sqlite3* conn, std::string_view sql, const A&... args) {
  TARNIK_TRY_ASSIGN(Stmt st, bound(conn, sql, args...));
  return read_rows<R>(st);
}

// The first row as a record R, or none without a row.
template <class R, class... A>
Result<std::optional<R>> query_one(sqlite3* conn, std::string_view sql, const A&... args) {
  TARNIK_TRY_ASSIGN(Stmt st, bound(conn, sql, args...));
  TARNIK_TRY_ASSIGN(const bool row, st.step());
  if (!row) return std::optional<R>();
  TARNIK_TRY_ASSIGN(R r, read_row<R>(st));
  return std::optional<R>(std::move(r));
}

// A save whose first parameter is the row's id: `id`, or a new ULID for an empty one (a record
// the page has not stored yet). Answers the id the row was saved under.
template <class... A>
Result<std::string> save_with_id(sqlite3* conn, std::string_view sql, const std::string& id,
                                 const A&... args) {
  std::string row_id = id.empty() ? util::new_ulid() : id;
  TARNIK_TRY(run(conn, sql, row_id, args...));
  return row_id;
}

// Whether the statement yields a row; its columns are not read.
template <class... A>
Result<bool> exists(sqlite3* conn, std::string_view sql, const A&... args) {
  TARNIK_TRY_ASSIGN(Stmt st, bound(conn, sql, args...));
  return st.step();
}

inline constexpr const char* kNoRowsText = "Query returned no rows";

// Column 0 of the first row as T; without a row it fails with kNoRowsText.
template <class T, class... A>
Result<T> scalar(Stmt& st, const A&... args) {
  TARNIK_TRY(st.bind_all(args...));
  TARNIK_TRY_ASSIGN(const bool row, st.step());
  if (!row) return err(kNoRowsText);
  T v{};
  TARNIK_TRY(read_value(st, 0, v));
  return v;
}
template <class T, class... A>
Result<T> scalar(sqlite3* conn, std::string_view sql, const A&... args) {
  TARNIK_TRY_ASSIGN(Stmt st, Stmt::prepare(conn, sql));
  return scalar<T>(st, args...);
}

}  // namespace tarnik::db
