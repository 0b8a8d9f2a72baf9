// The administrator's password reset with the recovery key of the settings.
#include "app_settings/app_settings.h"
#include "db/database.h"
#include "db/sqlite.h"
#include "util/crypto.h"

namespace tarnik::db {

Result<bool> Database::reset_password_with_token(const std::string& token, const std::string& new_password) {
  TARNIK_TRY_ASSIGN(const AppSettings settings, get_app_settings());
  const auto& stored = settings.recovery_token;
  if (!stored || !util::constant_time_equal(token, *stored)) return false;
  TARNIK_TRY_ASSIGN(const std::string hash, util::hash_password(new_password));
  // By id: the first-run wizard renames the seeded administrator but keeps its id.
  TARNIK_TRY(run(conn_, "UPDATE users SET password_hash = ? WHERE id = 'admin'", hash));
  return sqlite3_changes(conn_) > 0;
}

}  // namespace tarnik::db
