// The sign-in of this run and the administrator rule of the account commands.
//
// The account commands act for whoever signed in last (none after a failed sign-in). The
// signed-in user is held here; a copy in the store's settings lets a session the page restores
// after a restart keep its rights. Storing that copy waits only briefly for a foreign write
// lock: a copy that could not be stored is written at the next chance (the next check, or when
// the state ends), and the sign-in stands. An unreadable copy signs nobody in.
//
// The Database lock guards a Session too: each method takes the locked Database.
#pragma once

#include <optional>
#include <string>

#include "db/database.h"
#include "util/result.h"

namespace tarnik {

class Session {
 public:
  // `user_id` is none after a failed sign-in.
  void signed_in(db::Database& db, const std::optional<std::string>& user_id);
  // Passes while nobody ever signed in on this store (the first-run wizard saves its
  // administrator then) or the signed-in user is an active "root" user; otherwise fails with
  // "Yetki Hatası: Bu işlem için yönetici yetkisi gerekir.".
  Status require_admin(db::Database& db);
  // Writes the copy when it is not stored yet.
  void store(db::Database& db);

 private:
  // Takes the stored copy at the first use.
  void load(db::Database& db);
  bool loaded_ = false;
  bool anyone_signed_in_ = false;  // false until the first sign-in on this store
  std::optional<std::string> user_id_;
  bool stored_ = true;
};

}  // namespace tarnik
