/*
 * Answers from memory who is signed in; the stored copy is read at most once, and require_admin
 * retries its failed write before judging.
 */
#include "lib/session.h"

#include "db/log.h"

namespace tarnik {

void Session::load(db::Database& db) {
  if (loaded_) return;
  loaded_ = true;
  auto copy = db.stored_sign_in();
  if (copy && !*copy) return;  // nobody ever signed in
  // An unreadable copy also gets here, leaving user_id_ empty, so require_admin refuses instead of
  // passing as on a fresh store.
  anyone_signed_in_ = true;
  if (copy) user_id_ = (*copy)->user_id;
}

void Session::signed_in(db::Database& db, const std::optional<std::string>& user_id) {
  // Keeps a later load() from replacing this sign-in with the older copy.
  loaded_ = true;
  anyone_signed_in_ = true;
  user_id_ = user_id;
  stored_ = false;
  store(db);
}

void Session::store(db::Database& db) {
  if (stored_ || !anyone_signed_in_) return;
  const Status done = db.store_sign_in(user_id_);
  if (done) {
    stored_ = true;
  } else {
    db::log::error("Oturum kaydedilemedi: " + done.error());
  }
}

Status Session::require_admin(db::Database& db) {
  load(db);
  store(db);
  if (!anyone_signed_in_) return {};
  constexpr const char* kRefused = "Yetki Hatası: Bu işlem için yönetici yetkisi gerekir.";
  if (!user_id_) return err(kRefused);
  TARNIK_TRY_ASSIGN(const bool admin, db.is_active_root_user(*user_id_));
  if (!admin) return err(kRefused);
  return {};
}

}  // namespace tarnik
