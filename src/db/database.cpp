#include "db/database.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "db/sqlite.h"

namespace tarnik::db {

Database::~Database() {
  if (conn_) sqlite3_close_v2(conn_);
}

Result<Database> Database::init_database(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  (void)fs::status(dir, ec);
  if (ec) {
    std::error_code cec;
    fs::create_directories(dir, cec);
    if (cec) return err("Failed to create app data dir: " + cec.message());
  }
  const fs::path path = dir / "tarnik.db";
  const std::string p = path.string();
  if (p.find('\0') != std::string::npos) return err("Failed to open database: path contains NUL");

  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(p.c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    if (raw) sqlite3_close_v2(raw);
    return err("Failed to open database: " + msg);
  }
  Database db(raw);
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 5000);

  TARNIK_TRY(exec_batch(raw, "PRAGMA journal_mode=WAL;"));
  TARNIK_TRY(exec_batch(raw, "PRAGMA foreign_keys=ON;"));

  return Result<Database>(std::move(db));
}

}  // namespace tarnik::db
