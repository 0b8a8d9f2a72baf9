// Shared pieces of the settings tests: the smallest valid record texts and a store in a
// temporary folder.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>

#include "app_context/services.h"
#include "app_settings/app_settings.h"
#include "db/database.h"
#include "support/support.h"

namespace tarnik::test {

// The ten required keys with valid values, as the stored text the readers are tried on.
inline const std::string kMinimal =
    R"({"company_name":"A","vat_included":true,"default_vat_rate":20,"netgsm_enabled":false,)"
    R"("smtp_enabled":false,"is_first_run":false,"business_sector":"GENERAL","enabled_modules":[],)"
    R"("scale_mode":"SERIAL","pos_enabled":false})";

// kMinimal with more members put in front of its closing brace.
inline std::string minimal_with(const std::string& members) {
  return kMinimal.substr(0, kMinimal.size() - 1) + "," + members + "}";
}

inline Json minimal_json_with(const Json& extra) {
  Json j = Json::parse(kMinimal);
  for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = *it;
  return j;
}

// A store opened the way the program opens it, in its own folder.
class Store {
 public:
  Store() { open(); }
  // Closes the store and opens it again, as the next start does.
  void reopen() {
    db_.reset();
    open();
  }
  void open() {
    auto opened =
        db::Database::init_database(dir_.path(), app_context::service_config().initial_admin_password);
    if (!opened) throw std::runtime_error(opened.error());
    db_.emplace(std::move(opened).value());
    // The schema is the store's own; this keeps the tests independent of its progress.
    sqlite3_exec(db_->conn(),
                 "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT, "
                 "updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)",
                 nullptr, nullptr, nullptr);
  }
  db::Database& db() { return *db_; }
  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path file() const { return dir_.path() / "tarnik.db"; }

  // Writes the settings row's value directly, as an older version or a damaged file leaves it.
  void put_row(const std::string& value) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_->conn(), "INSERT OR REPLACE INTO settings (key, value) VALUES ('app_config', ?)",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_finalize(st);
  }
  void exec(const char* sql) { sqlite3_exec(db_->conn(), sql, nullptr, nullptr, nullptr); }
  std::optional<std::string> row() {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_->conn(), "SELECT value FROM settings WHERE key = 'app_config'", -1, &st, nullptr);
    std::optional<std::string> out;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_TEXT) {
      out = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                        static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
    }
    sqlite3_finalize(st);
    return out;
  }
  long row_count() {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_->conn(), "SELECT count(*) FROM settings", -1, &st, nullptr);
    sqlite3_step(st);
    long n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
  }
  // Hands the connection over (for a CoreState); the store's folder stays.
  db::Database take() {
    db::Database d = std::move(*db_);
    db_.reset();
    return d;
  }

 private:
  TempDir dir_;
  std::optional<db::Database> db_;
};

}  // namespace tarnik::test
