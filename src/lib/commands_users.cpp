// Users, sign-in, the password reset and the store reset.
#include "db/database.h"
#include "lib/commands.h"

namespace tarnik::commands {

using db::Database;

// Bodies that take arguments read them before with_db takes the Database lock, so a missing or
// mistyped one throws ArgError and ends the call without touching the store. The false flag makes
// each entry run inline on the delivering thread.
std::vector<CommandSpec> users() {
  return {
      {"login", false,
       [](Args& a) -> Result<OJson> {
         auto s = a.state();
         const std::string username = a.text("username");
         const std::string password = a.text("password");
         return answer(with_db(*s, [&](Database& db) -> Result<std::optional<db::User>> {
           auto user = db.login(username, password);
           // A store error leaves the session as it was; an empty optional is no error and goes
           // on.
           if (!user) return user;
           // Runs under the Database lock, which guards the session. With no user it passes
           // nullopt, and the page receives null.
           s->session.signed_in(db, *user ? std::optional((*user)->id) : std::nullopt);
           return user;
         }));
       }},
      {"get_users", false,
       [](Args& a) -> Result<OJson> {
         auto s = a.state();
         return answer(with_db(*s, [](Database& db) { return db.get_users(); }));
       }},
      {"save_user", false,
       [](Args& a) -> Result<OJson> {
         auto s = a.state();
         auto user = a.record<db::User>("u");
         // A key left out or null gives nullopt, while an empty string is passed on as a value.
         const auto password = a.opt_text("password");
         return answer(with_db(*s, [&](Database& db) -> Result<std::string> {
           // The check and the write share one hold of the lock, so the session cannot change
           // between them.
           TARNIK_TRY(s->session.require_admin(db));
           return db.save_user(std::move(user), password);
         }));
       }},
      {"delete_user", false,
       [](Args& a) -> Result<OJson> {
         auto s = a.state();
         const std::string id = a.text("id");
         return answer(with_db(*s, [&](Database& db) -> Status {
           TARNIK_TRY(s->session.require_admin(db));
           return db.delete_user(id);
         }));
       }},
      {"reset_password_with_token", false,
       [](Args& a) -> Result<OJson> {
         auto s = a.state();
         const std::string token = a.text("token");
         // Despite its name the argument carries the new password itself; it is hashed below.
         const std::string password = a.text("newPasswordHash");
         return answer(
             with_db(*s, [&](Database& db) { return db.reset_password_with_token(token, password); }));
       }},
      {"reset_database", false,
       [](Args& a) -> Result<OJson> {
         auto s = a.state();
         return answer(with_db(*s, [&](Database& db) -> Status {
           TARNIK_TRY(s->session.require_admin(db));
           return db.reset_database();
         }));
       }},
  };
}

}  // namespace tarnik::commands
