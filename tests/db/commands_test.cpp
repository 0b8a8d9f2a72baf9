// The user and store commands through the real dispatcher: argument texts and answers.
#include "app_context/services.h"
#include "app_settings/app_settings.h"
#include "lib/app.h"
#include "lib/core_state.h"
#include "lib/dispatcher.h"
#include "platform/platform.h"
#include "store_fixture.h"

namespace tarnik::test {
namespace {

// Sends user, settings and reset commands through a core from make_core() and compares the JSON or
// the error text that comes back. The fixture opens one store in a temp folder, wraps it in a
// DbMutex inside a CoreState and gives that state to the core, so a test can act through commands
// and look at the same rows through `state`. Who signed in last carries over from call to call, so
// the order of the logins decides what later commands may do. A second core over the same folder
// stands for a restart, and a foreign SQLite connection stands for another program that holds the
// write lock.
class UserCommands : public testing::Test {
 protected:
  // The state must be managed by the core before the first command runs. The fixture keeps the
  // same shared object, so stored() and the poisoning test lock the very mutex the commands use.
  void SetUp() override {
    auto state = std::make_shared<CoreState>();
    state->app_data_dir = tmp.path();
    state->db = std::make_shared<DbMutex>(open_store(tmp.path()));
    core->handle().manage(state);
    // `this->` is needed because the local hides the member. Without this line the member would
    // stay null and stored() would dereference it.
    this->state = state;
  }
  // `args` must be valid JSON, since Json::parse throws on anything else. Tests that need a
  // run-time value, such as `initial` or a new id, build the Json themselves and use call().
  Answer run(const std::string& cmd, const char* args) { return call(*core, cmd, Json::parse(args)); }
  // Changes two fields of the built-in defaults and passes the result through to_json(), so the
  // argument has the shape the settings class writes itself. A nullopt key is a value of its own
  // here: it asks for the key to be cleared.
  static Json settings_with(std::optional<std::string> key, const std::string& company) {
    AppSettings s = AppSettings::built_in_default();
    s.recovery_token = std::move(key);
    s.company_name = company;
    return Json{{"settings", Json::parse(s.to_json())}};
  }
  // The stored recovery key and company name.
  std::pair<std::optional<std::string>, std::string> stored() {
    // The guard is held until the pair has been copied out and is released on return, so the next
    // command can take the lock.
    auto g = state->db->lock();
    auto s = (*g)->get_app_settings();
    return std::pair(s->recovery_token, s->company_name);
  }

  // "ayse" / "p1", a staff account.
  void add_staff_user() {
    // Works only while saving is open, so tests call it before the first sign-in. ASSERT_TRUE
    // leaves just this helper on failure; callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the
    // test as well.
    ASSERT_TRUE(call(*core, "save_user",
                     Json{{"u",
                           {{"id", "u1"},
                            {"branch_id", "main"},
                            {"role_id", "staff"},
                            {"username", "ayse"},
                            {"full_name", "Ayşe"},
                            {"is_active", true}}},
                          {"password", "p1"}})
                    .ok);
  }

  // Runs body() while another program holds the store's write lock.
  template <class F>
  void locked(F&& body) {
    // A connection of its own, outside the DbMutex, so the commands in body() meet SQLite's file
    // lock and not the program's mutex.
    sqlite3* foreign = nullptr;
    ASSERT_EQ(sqlite3_open((tmp.path() / "tarnik.db").c_str(), &foreign), SQLITE_OK);
    // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write and
    // leave the store free while body() runs.
    ASSERT_EQ(sqlite3_exec(foreign, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // An ASSERT that fails inside a lambda returns from the lambda only, so the rollback and the
    // close below still run.
    body();
    sqlite3_exec(foreign, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(foreign);
  }
  // A core over the same store opened again, as after a restart.
  std::shared_ptr<shell::AppCore> reopened() {
    // A new CoreState knows nothing of earlier sign-ins, so whatever rights the new core grants
    // come from the store. The fixture's own connection stays open beside it.
    auto again = std::make_shared<CoreState>();
    again->app_data_dir = tmp.path();
    again->db = std::make_shared<DbMutex>(open_store(tmp.path()));
    auto c = make_core();
    c->handle().manage(again);
    return c;
  }

  // Members are destroyed in reverse order: declared first, the folder outlives `core` and
  // `state`, which hold the open store.
  TempDir tmp;
  std::shared_ptr<shell::AppCore> core = make_core();
  std::shared_ptr<CoreState> state;
  // The same configured value open_store() passes to init_database, so it is the seeded
  // administrator's password.
  const std::string initial = app_context::service_config().initial_admin_password;
};

// Nobody signs in here, a state in which save_user is open, so the refusals come from the
// arguments and not from missing rights.
TEST_F(UserCommands, arguments_are_refused_with_the_exact_texts_before_any_work) {
  struct Case {
    const char* cmd;
    const char* args;
    const char* error;
  };
  // The rows cover a key that is absent, a null, a value of the wrong type, a struct without a
  // required field and a struct given as an array. A User has six fields in array form, so the
  // seventh item "x" gives "invalid length 7".
  const Case cases[] = {
      {"login", R"({"username":"admin"})",
       "invalid args `password` for command `login`: command login missing required key password"},
      {"login", R"({"username":5,"password":"x"})",
       "invalid args `username` for command `login`: invalid type: integer `5`, expected a string"},
      {"login", R"({"username":"admin","password":null})",
       "invalid args `password` for command `login`: invalid type: null, expected a string"},
      {"save_user", R"({"password":"x"})",
       "invalid args `u` for command `save_user`: command save_user missing required key u"},
      {"save_user", R"({"u":null})",
       "invalid args `u` for command `save_user`: invalid type: null, expected struct User"},
      {"save_user", R"({"u":"admin"})",
       R"(invalid args `u` for command `save_user`: invalid type: string "admin", expected struct User)"},
      {"save_user", R"({"u":{"id":"","branch_id":"main","role_id":"staff","username":"a","full_name":"A"}})",
       "invalid args `u` for command `save_user`: missing field `is_active`"},
      {"save_user", R"({"u":["","main","staff","a","A",true,"x"]})",
       "invalid args `u` for command `save_user`: invalid length 7, expected fewer elements in array"},
      {"save_user",
       R"({"u":{"id":"","branch_id":"main","role_id":"staff","username":"a","full_name":"A","is_active":true},"password":5})",
       "invalid args `password` for command `save_user`: invalid type: integer `5`, expected a string"},
      {"delete_user", "{}",
       "invalid args `id` for command `delete_user`: command delete_user missing required key id"},
      {"reset_password_with_token", R"({"token":"t"})",
       "invalid args `newPasswordHash` for command `reset_password_with_token`: command "
       "reset_password_with_token "
       "missing required key newPasswordHash"},
  };
  for (const auto& c : cases) {
    auto a = run(c.cmd, c.args);
    // Checked apart from `ok`: a command that never answered must not pass for one that refused.
    ASSERT_TRUE(a.answered) << c.cmd;
    EXPECT_FALSE(a.ok) << c.cmd << " " << c.args;
    EXPECT_EQ(a.error(), c.error) << c.cmd << " " << c.args;
  }
  // A fresh store holds just the seeded administrator, so a count of 1 shows that no save_user row
  // got through.
  auto users = run("get_users", "{}");
  ASSERT_TRUE(users.ok);
  EXPECT_EQ(users.value().size(), 1u);  // nothing was saved
}

// Follows one account from creation to deletion. Each login also changes who is signed in, so the
// administrator signs in again before the steps that need those rights.
TEST_F(UserCommands, sign_in_save_list_reset_and_delete_answer_their_values) {
  auto a = call(*core, "login", Json{{"username", "admin"}, {"password", initial}});
  ASSERT_TRUE(a.ok) << a.json;
  // Compares the whole text, which fixes the order of the fields and shows that no password hash
  // is sent to the page.
  EXPECT_EQ(
      a.json,
      R"({"id":"admin","branch_id":"main","role_id":"root","username":"admin","full_name":"Sistem Yöneticisi","is_active":true})");
  // A wrong password is an ordinary answer with the value null, not an error.
  EXPECT_EQ(run("login", R"({"username":"admin","password":"wrong"})").json, "null");
  // The failed attempt above took away the administrator's rights, and save_user needs them.
  ASSERT_TRUE(call(*core, "login", Json{{"username", "admin"}, {"password", initial}}).ok);

  auto saved =
      run("save_user",
          R"({"u":{"id":"","branch_id":"default","role_id":"staff","username":"ayse","full_name":"Ayşe",)"
          R"("is_active":true,"password_hash":""},"password":"p1"})");
  ASSERT_TRUE(saved.ok) << saved.json;
  const std::string id = saved.value().get<std::string>();
  // The answer is the id of the new user; 26 characters is the length of a ULID.
  EXPECT_EQ(id.size(), 26u);
  // A null password keeps the stored one.
  auto edited = call(*core, "save_user",
                     Json{{"u",
                           {{"id", id},
                            {"branch_id", "main"},
                            {"role_id", "staff"},
                            {"username", "ayse"},
                            {"full_name", "Ayşe Yılmaz"},
                            {"is_active", true}}},
                          {"password", nullptr}});
  ASSERT_TRUE(edited.ok) << edited.json;
  // "p1" still works after the edit with a null password. This sign-in makes ayse the current
  // user.
  auto ayse = run("login", R"({"username":"ayse","password":"p1"})");
  ASSERT_TRUE(ayse.ok);
  EXPECT_EQ(ayse.value()["full_name"], "Ayşe Yılmaz");
  // The administrator and ayse: the edit changed the existing row and added no second one.
  EXPECT_EQ(run("get_users", "{}").value().size(), 2u);
  // Gives the rights back to the administrator after the login as ayse.
  ASSERT_TRUE(call(*core, "login", Json{{"username", "admin"}, {"password", initial}}).ok);

  // Id "x" matches no user and no password is given, so this is not taken for a new account.
  // add_staff_user() also sends an unknown id, but with a password, and creates the user. The
  // array lists the six User fields in order.
  auto missing = run("save_user", R"({"u":["x","main","staff","kim","Kim",true]})");
  EXPECT_EQ(missing.error(), "Kullanıcı bulunamadı.");

  auto reset = run("reset_password_with_token", R"({"token":"","newPasswordHash":"x"})");
  ASSERT_TRUE(reset.ok);
  // A token that is not accepted gives the value false with `ok` set; the caller has to look at
  // the value.
  EXPECT_EQ(reset.json, "false");

  // ayse exists by now but has the role "staff", so "admin" is still the last administrator.
  EXPECT_EQ(run("delete_user", R"({"id":"admin"})").error(), "Son yönetici hesabı silinemez.");
  auto del = call(*core, "delete_user", Json{{"id", id}});
  ASSERT_TRUE(del.ok) << del.json;
  EXPECT_EQ(del.json, "null");

  auto wipe = run("reset_database", "{}");
  ASSERT_TRUE(wipe.ok) << wipe.json;
  EXPECT_EQ(wipe.json, "null");
}

// Accounts are managed only by an administrator: the one who signed in last, also after a
// restart, since the page keeps its session.
TEST_F(UserCommands, only_a_signed_in_administrator_manages_accounts) {
  const std::string refused = "Yetki Hatası: Bu işlem için yönetici yetkisi gerekir.";
  // Builds the "u" argument; `name` serves as both username and full name, and only tests of a
  // raised role pass `role`.
  auto staff = [](const std::string& id, const std::string& name, const std::string& role = "staff") {
    return Json{{"id", id},         {"branch_id", "main"}, {"role_id", role},
                {"username", name}, {"full_name", name},   {"is_active", true}};
  };
  // Before anyone signed in (the first-run wizard) saving is open.
  ASSERT_TRUE(call(*core, "save_user", Json{{"u", staff("u1", "ayse")}, {"password", "p1"}}).ok);

  // Ends the open phase: from here on the rights are those of a staff user.
  ASSERT_TRUE(run("login", R"({"username":"ayse","password":"p1"})").ok);
  // Taken before the refused calls and compared after them, so a refusal that still wrote
  // something would show.
  const std::string users_before = run("get_users", "{}").json;
  // A staff user raises her own account to "root"; the next call tries the same through a new
  // account.
  EXPECT_EQ(call(*core, "save_user", Json{{"u", staff("u1", "ayse", "root")}, {"password", nullptr}}).error(),
            refused);
  EXPECT_EQ(call(*core, "save_user", Json{{"u", staff("", "veli", "root")}, {"password", "x"}}).error(),
            refused);
  EXPECT_EQ(run("delete_user", R"({"id":"admin"})").error(), refused);
  EXPECT_EQ(run("get_users", "{}").json, users_before);

  // The record outlives the process: the store opened again (a second connection) still acts
  // for ayse.
  auto again = std::make_shared<CoreState>();
  // This state has seen no login, so the refusal below can only come from the sign-in kept in the
  // store.
  again->app_data_dir = tmp.path();
  again->db = std::make_shared<DbMutex>(open_store(tmp.path()));
  auto core2 = make_core();
  core2->handle().manage(again);
  EXPECT_EQ(call(*core2, "delete_user", Json{{"id", "u1"}}).error(), refused);

  // A failed sign-in leaves nobody with rights; an administrator's sign-in restores them.
  ASSERT_TRUE(call(*core2, "login", Json{{"username", "admin"}, {"password", "wrong"}}).ok);
  // The login above answered ok with null. Nobody is signed in now, and that is not the open state
  // of a store where no one ever signed in.
  EXPECT_EQ(call(*core2, "delete_user", Json{{"id", "u1"}}).error(), refused);
  ASSERT_TRUE(call(*core2, "login", Json{{"username", "admin"}, {"password", initial}}).ok);
  ASSERT_TRUE(call(*core2, "save_user", Json{{"u", staff("u1", "ayse", "root")}, {"password", nullptr}}).ok);
  // u1 is "root" by now and can still be deleted, because "admin" remains as an administrator.
  ASSERT_TRUE(call(*core2, "delete_user", Json{{"id", "u1"}}).ok);
}

// Wiping the data and changing the recovery key (which resets the administrator's password)
// need the same signed-in administrator as the account commands; the first-run wizard, before
// anyone signed in, still sets the key.
TEST_F(UserCommands, the_reset_and_a_new_recovery_key_need_a_signed_in_administrator) {
  const std::string refused = "Yetki Hatası: Bu işlem için yönetici yetkisi gerekir.";
  // Has to come before the first login, while saving accounts is open to anyone.
  ASSERT_NO_FATAL_FAILURE(add_staff_user());
  // Counts through the program's own connection. The guard ends with the lambda, so the
  // reset_database command that follows can take the lock.
  auto customers = [&] {
    auto g = state->db->lock();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2((*g)->conn(), "SELECT COUNT(*) FROM customers", -1, &st, nullptr);
    sqlite3_step(st);
    const int n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return n;
  };
  // Eight random bytes make a 16-digit hex id, so the repeated calls in the loop do not collide on
  // the primary key.
  auto add_customer = [&] {
    auto g = state->db->lock();
    sqlite3_exec(
        (*g)->conn(),
        "INSERT INTO customers (id, branch_id, name) VALUES (lower(hex(randomblob(8))), 'main', 'Ali')",
        nullptr, nullptr, nullptr);
  };

  // The first-run wizard: nobody has signed in yet.
  ASSERT_TRUE(call(*core, "save_app_settings", settings_with("K-WIZARD", "Dükkan")).ok);
  EXPECT_EQ(stored(), std::pair(std::optional<std::string>("K-WIZARD"), std::string("Dükkan")));

  // The refused sign-ins come first and leave the key at "K-WIZARD" for the next row. The
  // administrator comes last, since that row changes the key and empties the customers.
  struct Case {
    const char* who;
    Json login;
    bool admin;
  } cases[] = {
      {"staff", Json{{"username", "ayse"}, {"password", "p1"}}, false},
      {"a failed sign-in", Json{{"username", "admin"}, {"password", "wrong"}}, false},
      {"the administrator", Json{{"username", "admin"}, {"password", initial}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    ASSERT_TRUE(call(*core, "login", c.login).ok);
    // Read after the login, so the save below sends the key that is stored right now and changes
    // only the company name.
    const auto before = stored();
    // Other settings save for anyone, with the key left as it is.
    ASSERT_TRUE(call(*core, "save_app_settings", settings_with(before.first, std::string(c.who))).ok);
    EXPECT_EQ(stored().second, c.who);
    // Tries another key and then no key at all: clearing it counts as a change too. In the staff
    // row both "K-staff" and nullopt are refused; in the administrator's row both are stored, one
    // after the other.
    for (const std::optional<std::string>& key :
         {std::optional<std::string>("K-" + std::string(c.who)), std::optional<std::string>()}) {
      // Read anew in each round, because the saves before it have changed the record.
      const auto kept = stored();
      auto changed = call(*core, "save_app_settings", settings_with(key, "değişti"));
      if (c.admin) {
        ASSERT_TRUE(changed.ok) << changed.json;
        EXPECT_EQ(stored(), std::pair(key, std::string("değişti")));
      } else {
        EXPECT_EQ(changed.error(), refused);
        EXPECT_EQ(stored(), kept);  // nothing of the record was stored
      }
    }
    // Puts a row in place first, so that a refused wipe has something to keep and an accepted one
    // has something to remove.
    add_customer();
    const int rows = customers();
    auto wipe = run("reset_database", "{}");
    if (c.admin) {
      ASSERT_TRUE(wipe.ok) << wipe.json;
      EXPECT_EQ(customers(), 0);
    } else {
      EXPECT_EQ(wipe.error(), refused);
      // The refusal must come before any deletion, so the count is the one taken just before the
      // call.
      EXPECT_EQ(customers(), rows);
    }
  }
}

// Only an administrator (or the first-run wizard) reads the recovery key. Anyone else reads ""
// and saves the rest of the settings with it; a "" saved never changes the stored key.
TEST_F(UserCommands, the_recovery_key_is_answered_only_to_an_administrator) {
  const std::string refused = "Yetki Hatası: Bu işlem için yönetici yetkisi gerekir.";
  ASSERT_NO_FATAL_FAILURE(add_staff_user());
  const Json staff{{"username", "ayse"}, {"password", "p1"}};
  const Json failed{{"username", "admin"}, {"password", "wrong"}};
  const Json admin{{"username", "admin"}, {"password", initial}};
  using Key = std::optional<std::string>;
  // The rows run in order on one store, and each starts from the key and the sign-in the row
  // before it left. `sends` is the key in the save, `stored_key` the key expected in the store
  // afterwards and `reads` what get_app_settings then answers. The key is "K1" until the
  // administrator sends "K2".
  struct Case {
    const char* what;
    Json login;  // null: nobody signs in
    Key sends;
    bool saved;
    Key stored_key;
    const char* reads;
  } cases[] = {
      {"the first-run wizard sets the key", nullptr, "K1", true, "K1", "K1"},
      {"staff saves with the key it read", staff, "", true, "K1", ""},
      {"staff saves with the stored key", staff, "K1", true, "K1", ""},
      {"staff saves another key", staff, "K2", false, "K1", ""},
      {"staff clears the key", staff, std::nullopt, false, "K1", ""},
      {"nobody signed in after a failed sign-in", failed, "", true, "K1", ""},
      {"the administrator reads the key", admin, "K1", true, "K1", "K1"},
      {"the administrator changes the key", admin, "K2", true, "K2", "K2"},
      {"the administrator saves a copy read as staff", admin, "", true, "K2", "K2"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the first row has no login; it runs as the first-run wizard.
    if (!c.login.is_null()) {
      ASSERT_TRUE(call(*core, "login", c.login).ok);
    }
    const auto before = stored();
    // A new name for each row, "Dükkan 1", "Dükkan 2" and so on. Where the key stays the same, the
    // name alone proves that the rest was stored.
    const std::string company = "Dükkan " + std::to_string(++n);
    auto save = call(*core, "save_app_settings", settings_with(c.sends, company));
    if (c.saved) {
      ASSERT_TRUE(save.ok) << save.json;
      EXPECT_EQ(stored(), std::pair(c.stored_key, company));
    } else {
      EXPECT_EQ(save.error(), refused);
      // A refused key must take the company name down with it; the record is saved as a whole or
      // not at all.
      EXPECT_EQ(stored(), before);
    }
    auto read = run("get_app_settings", "{}");
    ASSERT_TRUE(read.ok) << read.json;
    // Read under the same sign-in as the save: staff gets "" while the store still holds "K1".
    EXPECT_EQ(read.value()["recovery_token"], c.reads);
  }
  // The key the staff user could not read still resets the administrator's password.
  EXPECT_EQ(run("reset_password_with_token", R"({"token":"K2","newPasswordHash":"neu"})").json, "true");
}

// The signed-in user is held in memory: a sign-in is never refused because another program
// holds the store's write lock, and the stored copy follows once the lock is gone.
TEST_F(UserCommands, a_sign_in_stands_while_the_store_cannot_record_it) {
  const std::string refused = "Yetki Hatası: Bu işlem için yönetici yetkisi gerekir.";
  ASSERT_NO_FATAL_FAILURE(add_staff_user());
  ASSERT_TRUE(run("login", R"({"username":"ayse","password":"p1"})").ok);  // stored: ayse

  // Another program holds the write lock while sign-ins go on.
  locked([&] {
    // The administrator comes last, so memory ends with "admin" while the store still names ayse
    // from before the lock.
    struct Case {
      Json login;
      const char* user;  // the id answered, "" for none
    } cases[] = {
        {Json{{"username", "ayse"}, {"password", "nope"}}, ""},
        {Json{{"username", "ayse"}, {"password", "p1"}}, "u1"},
        {Json{{"username", "admin"}, {"password", initial}}, "admin"},
    };
    for (const auto& c : cases) {
      auto a = call(*core, "login", c.login);
      // A wrong password must also answer ok under the lock, with null and not with a database
      // error.
      ASSERT_TRUE(a.ok) << c.login.dump() << ": " << a.json;
      EXPECT_EQ(a.value().is_null() ? "" : a.value()["id"].get<std::string>(), c.user) << c.login.dump();
    }
  });
  // The administrator signed in last, though the store could not record it then.
  auto del = run("delete_user", R"({"id":"nobody"})");
  // Deleting an id nobody has changes no account and needs administrator rights, so its ok shows
  // whom the check acts for.
  EXPECT_TRUE(del.ok) << del.json;

  // That check stored the copy: a restart acts for the administrator too.
  auto again = std::make_shared<CoreState>();
  again->app_data_dir = tmp.path();
  again->db = std::make_shared<DbMutex>(open_store(tmp.path()));
  auto core2 = make_core();
  core2->handle().manage(again);
  EXPECT_TRUE(call(*core2, "delete_user", Json{{"id", "nobody"}}).ok);
  // A failed sign-in under the lock: memory now holds nobody, while the store still names the
  // administrator.
  locked([&] { ASSERT_TRUE(call(*core2, "login", Json{{"username", "admin"}, {"password", "x"}}).ok); });
  // Memory decides over the stored copy; going by the store, this call would be allowed.
  EXPECT_EQ(call(*core2, "delete_user", Json{{"id", "nobody"}}).error(), refused);
}

// A copy the store could not take at the sign-in is written by the shut-down, so a restart
// does not act for the user who signed in before.
TEST_F(UserCommands, a_sign_in_not_yet_recorded_is_stored_when_the_program_ends) {
  const std::string refused = "Yetki Hatası: Bu işlem için yönetici yetkisi gerekir.";
  ASSERT_NO_FATAL_FAILURE(add_staff_user());
  ASSERT_TRUE(call(*core, "login", Json{{"username", "admin"}, {"password", initial}}).ok);  // stored: admin
  {
    // The inner block ends this core before the last check opens the store once more.
    auto second = reopened();
    // The store cannot take this sign-in, so it still names the administrator when the lock is
    // released.
    locked([&] { ASSERT_TRUE(call(*second, "login", Json{{"username", "ayse"}, {"password", "p1"}}).ok); });
    // The lock is gone by now, so the pending record can be written before the deadline one second
    // ahead.
    shut_down(*second->handle().state<CoreState>(),
              std::chrono::steady_clock::now() + std::chrono::seconds(1));
  }
  // Refused because the store now names ayse. Had the shut-down written nothing, the new core
  // would act for the administrator and answer ok.
  EXPECT_EQ(call(*reopened(), "delete_user", Json{{"id", "nobody"}}).error(), refused);
}

// Saving an account can remove the last administrator as surely as deleting it, so save_user
// refuses with the same text as delete_user.
TEST_F(UserCommands, the_last_active_administrator_is_neither_demoted_nor_deactivated) {
  const std::string last = "Son yönetici hesabı silinemez.";
  // The seeded administrator's own record with just the role and the active flag left open.
  auto admin = [](const std::string& role, bool active) {
    return Json{{"id", "admin"},
                {"branch_id", "main"},
                {"role_id", role},
                {"username", "admin"},
                {"full_name", "Sistem Yöneticisi"},
                {"is_active", active}};
  };
  ASSERT_TRUE(call(*core, "login", Json{{"username", "admin"}, {"password", initial}}).ok);
  EXPECT_EQ(call(*core, "save_user", Json{{"u", admin("staff", true)}, {"password", nullptr}}).error(), last);
  // Also sends a new password, to show that a refused save does not store that part either.
  EXPECT_EQ(call(*core, "save_user", Json{{"u", admin("root", false)}, {"password", "yeni"}}).error(), last);
  EXPECT_EQ(run("get_users", "{}").value()[0]["role_id"], "root");
  // A wrong password would answer ok as well, with null. The next save needs administrator rights,
  // so it is what fails if "yeni" had been stored.
  ASSERT_TRUE(call(*core, "login", Json{{"username", "admin"}, {"password", initial}}).ok);  // password kept

  // With a second administrator the first may step down.
  ASSERT_TRUE(call(*core, "save_user",
                   Json{{"u", Json{{"id", "boss"},
                                   {"branch_id", "main"},
                                   {"role_id", "root"},
                                   {"username", "boss"},
                                   {"full_name", "Patron"},
                                   {"is_active", true}}},
                        {"password", "b"}})
                  .ok);
  // "boss" is an active "root" by now, so an administrator remains when "admin" becomes staff.
  ASSERT_TRUE(call(*core, "save_user", Json{{"u", admin("staff", true)}, {"password", nullptr}}).ok);
}

// An exception that leaves a scope while the guard is alive marks the mutex as poisoned. Later
// commands answer with an error text instead of working on a store whose last task broke off.
TEST_F(UserCommands, a_poisoned_store_lock_refuses_every_user_command) {
  try {
    // The guard must still be alive at the throw; its destruction during unwinding is what poisons
    // the lock.
    auto g = state->db->lock();
    throw std::runtime_error("a task failed while holding the lock");
  } catch (const std::runtime_error&) {
  }
  for (const char* cmd : {"get_users", "reset_database"}) {
    EXPECT_EQ(run(cmd, "{}").error(), "poisoned lock: another task failed inside") << cmd;
  }
  // Stands apart from the loop because login needs arguments; with "{}" it would be refused for a
  // missing key before it reached the lock.
  EXPECT_EQ(run("login", R"({"username":"admin","password":"x"})").error(),
            "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace tarnik::test
