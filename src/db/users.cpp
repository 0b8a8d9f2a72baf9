// User operations: sign-in, listing, saving and deleting users, and the stored copy of the last
// sign-in.
//
// Passwords exist only as Argon2id hashes (util::hash_password) in `password_hash`. A value in
// another form was written in the clear by an older version: it is compared in constant time
// and, on a match, replaced by its hash.
#include "db/database.h"
#include "db/sqlite.h"
#include "util/crypto.h"
#include "util/ulid.h"

namespace tarnik::db {

Result<std::optional<User>> Database::login(const std::string& username, const std::string& password) {
  TARNIK_TRY_ASSIGN(auto st,
                    bound(conn_,
                          "SELECT id, branch_id, role_id, username, full_name, is_active, password_hash "
                          "FROM users WHERE username = ? AND is_active = 1",
                          username));
  TARNIK_TRY_ASSIGN(const bool found, st.step());
  if (!found) return std::optional<User>();
  TARNIK_TRY_ASSIGN(User user, read_row<User>(st));
  const std::string stored = st.text(6);
  st = Stmt();  // finish the read before any write

  if (util::is_password_hash(stored)) {
    if (!util::verify_password(password, stored)) return std::optional<User>();
    return std::optional<User>(std::move(user));
  }
  if (!util::constant_time_equal(password, stored)) return std::optional<User>();
  // A clear-text value from an older file: keep the sign-in, store the hash from now on. If the
  // update fails the old value stays and the next sign-in tries again.
  if (auto hash = util::hash_password(password)) {
    ShortBusyWait brief(conn_, busy_wait_ms_);
    (void)run(conn_, "UPDATE users SET password_hash = ? WHERE id = ?", *hash, user.id);
  }
  return std::optional<User>(std::move(user));
}

Result<std::vector<User>> Database::get_users() {
  return query<User>(conn_, "SELECT id, branch_id, role_id, username, full_name, is_active FROM users");
}

namespace {

constexpr const char* kLastAdminText = "Son yönetici hesabı silinemez.";

// True when `id` is the only active administrator.
Result<bool> is_last_admin(sqlite3* conn, const std::string& id) {
  TARNIK_TRY_ASSIGN(
      const std::int64_t n,
      scalar<std::int64_t>(conn,
                           "SELECT COUNT(*) FROM users WHERE id = ? AND role_id = 'root' AND "
                           "is_active = 1 AND (SELECT COUNT(*) FROM users WHERE role_id = 'root' "
                           "AND is_active = 1) = 1",
                           id));
  return n != 0;
}

}  // namespace

Result<std::string> Database::save_user(User user, const std::optional<std::string>& password) {
  const std::string id = user.id.empty() ? util::new_ulid() : user.id;
  const std::string branch = resolve_branch_id(user.branch_id);

  // Taking the role or the activity from the last administrator would leave nobody able to
  // manage accounts.
  if (user.role_id != "root" || !user.is_active) {
    TARNIK_TRY_ASSIGN(const bool last, is_last_admin(conn_, id));
    if (last) return err(kLastAdminText);
  }

  if (!password) {
    TARNIK_TRY(run(conn_,
                   "UPDATE users SET branch_id = ?, role_id = ?, username = ?, full_name = ?, is_active = ? "
                   "WHERE id = ?",
                   branch, user.role_id, user.username, user.full_name, user.is_active, id));
    if (sqlite3_changes(conn_) == 0) return err("Kullanıcı bulunamadı.");
    return id;
  }

  TARNIK_TRY_ASSIGN(const std::string hash, util::hash_password(*password));
  // An upsert on the id: a user name that another user holds fails on its UNIQUE constraint
  // instead of replacing that user, and created_at of an existing user is kept.
  TARNIK_TRY(run(conn_,
                 "INSERT INTO users (id, branch_id, role_id, username, password_hash, full_name, is_active) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?) "
                 "ON CONFLICT(id) DO UPDATE SET branch_id = excluded.branch_id, role_id = excluded.role_id, "
                 "username = excluded.username, password_hash = excluded.password_hash, "
                 "full_name = excluded.full_name, is_active = excluded.is_active",
                 id, branch, user.role_id, user.username, hash, user.full_name, user.is_active));
  return id;
}

Status Database::delete_user(const std::string& id) {
  // The last active administrator cannot go: nobody could manage users and settings afterwards.
  TARNIK_TRY_ASSIGN(const bool last, is_last_admin(conn_, id));
  if (last) return err(kLastAdminText);
  return run(conn_, "DELETE FROM users WHERE id = ?", id);
}

Result<bool> Database::is_active_root_user(const std::string& id) {
  TARNIK_TRY_ASSIGN(auto st,
                    bound(conn_, "SELECT role_id = 'root' AND is_active = 1 FROM users WHERE id = ?", id));
  TARNIK_TRY_ASSIGN(const bool row, st.step());
  return row && st.integer(0) == 1;
}

Result<std::optional<Database::StoredSignIn>> Database::stored_sign_in() {
  TARNIK_TRY_ASSIGN(auto st, Stmt::prepare(conn_, "SELECT value FROM settings WHERE key = 'session_user'"));
  TARNIK_TRY_ASSIGN(const bool row, st.step());
  if (!row) return std::optional<StoredSignIn>();
  StoredSignIn stored;
  if (sqlite3_column_type(st.raw(), 0) == SQLITE_TEXT) stored.user_id = st.text(0);
  return std::optional<StoredSignIn>(std::move(stored));
}

Status Database::store_sign_in(const std::optional<std::string>& user_id) {
  ShortBusyWait brief(conn_, busy_wait_ms_);
  return run(conn_,
             "INSERT INTO settings (key, value, updated_at) VALUES ('session_user', ?, "
             "CURRENT_TIMESTAMP) ON CONFLICT(key) DO UPDATE SET value = excluded.value, "
             "updated_at = excluded.updated_at",
             user_id);
}

}  // namespace tarnik::db
