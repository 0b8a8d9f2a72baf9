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

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/records.h"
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

  // --- store maintenance ---
  // Empties the operational tables (sales, stock movements, parties, products ...) in one
  // transaction; users, branches, categories and settings stay.
  Status reset_database();
  // The id when such a branch exists, else the first branch's id, else the id unchanged.
  std::string resolve_branch_id(const std::string& id);

  // --- single-row lookups ---
  Result<std::int64_t> count_admin_users();
  Result<std::int64_t> count_categories();
  // Active users with the administrator role "root".
  Result<std::int64_t> count_active_root_users();
  // Engine errors count as "does not exist".
  bool branch_id_exists(const std::string& id);
  Result<bool> user_id_exists(const std::string& id);
  Result<bool> customer_id_exists(const std::string& id);
  Result<DailySummary> daily_summary_row();

  // --- users ---
  // The active user with exactly that user name whose password matches, else none.
  Result<std::optional<User>> login(const std::string& username, const std::string& password);
  Result<std::vector<User>> get_users();
  // Without a password the stored one is kept and the user must exist; answers the user's id.
  Result<std::string> save_user(User user, const std::optional<std::string>& password);
  Status delete_user(const std::string& id);
  // Sets the administrator's password when `token` is the settings' recovery key; false when
  // the key is absent or wrong or no administrator row changed.
  Result<bool> reset_password_with_token(const std::string& token, const std::string& new_password);

 private:
  explicit Database(sqlite3* c) : conn_(c) {}
  Status run_migrations();
  Status seed_admin();
  Status seed_categories();
  sqlite3* conn_ = nullptr;
};

}  // namespace tarnik::db
