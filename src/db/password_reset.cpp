// The administrator's password reset with the recovery key of the settings.
#include "app_settings/app_settings.h"
#include "db/database.h"
#include "db/sqlite.h"
#include "util/crypto.h"

namespace tarnik::db {

Result<bool> Database::reset_password_with_token(const std::string& token, const std::string& new_password) {
  auto settings = get_app_settings();
  if (!settings) return std::move(settings).take_error();
  const auto& stored = settings->recovery_token;
  if (!stored || !util::constant_time_equal(token, *stored)) return false;

  auto hash = util::hash_password(new_password);
  if (!hash) return std::move(hash).take_error();
  // By id: the first-run wizard renames the seeded administrator but keeps its id.
  auto st = Stmt::prepare(conn_, "UPDATE users SET password_hash = ? WHERE id = 'admin'");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind(1, *hash));
  TARNIK_TRY(st->exec());
  return sqlite3_changes(conn_) > 0;
}

}  // namespace tarnik::db
