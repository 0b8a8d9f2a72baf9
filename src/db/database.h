// Database: the owner of the program's one SQLite connection ("tarnik.db" in the application
// data folder).
//
// The connection is opened without SQLite's own mutex: the PoisonMutex around the Database in
// CoreState is the only thing that serialises its use, and no method may run without holding
// it. Every method prepares its statements per call with `?` parameters, finalises them before
// returning, and never leaves a transaction open (a failed multi-statement write is rolled back
// before its error is answered). Errors are the engine's own message unless a method documents
// a text of its own.
//
// Start-up (`init_database`) is deliberately not transactional: tables, columns and seed rows
// created before a failure stay in the file, and the next start completes the work because
// every step is idempotent.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "util/result.h"

namespace tarnik {
struct AppSettings;
}

namespace tarnik::db {

class Database {
 public:
  Database(Database&& o) noexcept : conn_(o.conn_) { o.conn_ = nullptr; }
  Database& operator=(Database&&) = delete;
  Database(const Database&) = delete;
  ~Database();

  // Opens or creates <dir>/tarnik.db and brings it to the current form.
  static Result<Database> init_database(const std::filesystem::path& dir);

  sqlite3* conn() const { return conn_; }

  // --- settings row ---
  // The stored AppSettings, or the built-in record while no row exists.
  Result<AppSettings> get_app_settings();
  Status save_app_settings(const AppSettings& settings);

 private:
  explicit Database(sqlite3* c) : conn_(c) {}
  sqlite3* conn_ = nullptr;
};

}  // namespace tarnik::db
