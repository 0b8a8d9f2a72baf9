// User operations, the password reset and store maintenance on a real store file.
#include "app_context/services.h"
#include "app_settings/app_settings.h"
#include "platform/platform.h"
#include "store_fixture.h"
#include "util/crypto.h"

namespace tarnik::test {
namespace {

using db::User;

// Exercises the Database methods that deal with users, and checks each effect both in the returned
// result and by raw SQL on the same store. All state sits in `d`, which every test gets fresh
// because googletest builds a new fixture object per test; it starts with one user, `admin`, in
// branch `main`. Raw SQL also prepares situations directly, such as a clear-text password or an
// old creation time. The free functions further down fill and count the tables for the two store
// reset tests, which compare counts from before and after the call.
class Users : public testing::Test {
 protected:
  // Declared before `d` on purpose: members are built in this order and destroyed in reverse, so
  // the folder exists when the store opens and outlives it.
  TempDir tmp;
  db::Database d = open_store(tmp.path());
  // The password a fresh store accepts for `admin`. Reading it from the configuration keeps the
  // tests independent of its text.
  const std::string initial = app_context::service_config().initial_admin_password;

  // Builds a record in branch `main` without storing it. An empty id asks save_user for a new one,
  // while an id already stored makes the save an update.
  static User user(std::string id, std::string username, std::string role = "staff", bool active = true) {
    return User{std::move(id), "main", std::move(role), std::move(username), "Ad " + username, active};
  }
  // Keeps two outcomes apart: a refused sign-in is an empty optional, while a failing store call
  // is reported here as a test failure. Without that, an `EXPECT_FALSE(login(...))` would also
  // pass on a database error.
  std::optional<User> login(const std::string& u, const std::string& p) {
    auto r = d.login(u, p);
    EXPECT_TRUE(r.ok()) << r.error();
    return r ? *r : std::nullopt;
  }
  // Loads the whole settings record, changes one member and saves it back, so the other settings
  // keep their values. The ASSERT macros need a void function, and they leave this helper but not
  // the calling test.
  void set_recovery_token(std::optional<std::string> token) {
    auto s = d.get_app_settings();
    ASSERT_TRUE(s.ok()) << s.error();
    s->recovery_token = std::move(token);
    auto saved = d.save_app_settings(*s);
    ASSERT_TRUE(saved.ok()) << saved.error();
  }
};

TEST_F(Users, sign_in_needs_the_exact_user_name_the_password_and_an_active_user) {
  auto ok = login("admin", initial);
  ASSERT_TRUE(ok.has_value());
  // Comparing the complete JSON also proves that neither the password nor its hash is part of what
  // a sign-in returns.
  EXPECT_EQ(
      dump_json(to_json(*ok)),
      R"({"id":"admin","branch_id":"main","role_id":"root","username":"admin","full_name":"Sistem Yöneticisi","is_active":true})");
  EXPECT_FALSE(login("Admin", initial).has_value());
  EXPECT_FALSE(login("admin", initial + "x").has_value());
  EXPECT_FALSE(login("admin", "").has_value());
  EXPECT_FALSE(login("nobody", initial).has_value());
  // The password tried next is still the right one, so the cleared flag is the sole reason for the
  // refusal.
  exec(d, "UPDATE users SET is_active = 0 WHERE id = 'admin'");
  EXPECT_FALSE(login("admin", initial).has_value());
}

TEST_F(Users, a_clear_text_password_of_an_old_file_is_accepted_once_and_replaced_by_its_hash) {
  exec(d,
       "INSERT INTO users (id, branch_id, role_id, username, password_hash, full_name) "
       "VALUES ('u1', 'main', 'root', 'eski', 'gizli', 'Eski Kullanıcı')");
  // A wrong guess, differing just in case, must not trigger the replacement; the next line checks
  // that the column still holds the clear text.
  EXPECT_FALSE(login("eski", "GIZLI").has_value());
  EXPECT_EQ(scalar(d, "SELECT password_hash FROM users WHERE id = 'u1'"), "gizli");
  EXPECT_TRUE(login("eski", "gizli").has_value());
  const std::string stored = scalar(d, "SELECT password_hash FROM users WHERE id = 'u1'");
  // `rfind` with position 0 can match at index 0 alone, so this is a prefix test.
  EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u) << stored;
  // The same password now has to pass through the hash comparison, as the clear text is gone from
  // the row.
  EXPECT_TRUE(login("eski", "gizli").has_value());
  EXPECT_FALSE(login("eski", stored).has_value());  // the hash itself is no password
}

TEST_F(Users, saving_with_a_password_stores_only_its_hash_under_a_new_id) {
  auto u = user("", "ayse");
  u.branch_id = "default";  // a placeholder resolves to an existing branch
  auto id = d.save_user(u, std::string("parola 1"));
  ASSERT_TRUE(id.ok()) << id.error();
  // The returned id is the generated one, and the queries below find the row by it. Callers depend
  // on this, since they passed an empty id.
  EXPECT_EQ(id->size(), 26u);
  EXPECT_EQ(rows(d, "SELECT branch_id, role_id, username, is_active FROM users WHERE id = '" + *id + "'"),
            "main|staff|ayse|1\n");
  const std::string stored = scalar(d, "SELECT password_hash FROM users WHERE id = '" + *id + "'");
  EXPECT_EQ(stored.find("parola"), std::string::npos);
  EXPECT_TRUE(util::verify_password("parola 1", stored));
  EXPECT_TRUE(login("ayse", "parola 1").has_value());

  // An empty text is a password like any other.
  ASSERT_TRUE(d.save_user(user(*id, "ayse"), std::string("")).ok());
  // save_user tells `nullopt` (keep the password) from an empty string (set an empty password).
  // Treating both alike would leave "parola 1" working here.
  EXPECT_TRUE(login("ayse", "").has_value());
  EXPECT_FALSE(login("ayse", "parola 1").has_value());
}

TEST_F(Users, saving_without_a_password_keeps_it_and_needs_an_existing_user) {
  auto u = user("admin", "patron", "root");
  u.full_name = "Mağaza Sahibi";
  auto id = d.save_user(u, std::nullopt);
  ASSERT_TRUE(id.ok()) << id.error();
  EXPECT_EQ(*id, "admin");
  // The query has no WHERE clause, so the single line also shows that the row was renamed in place
  // and no second user was added.
  EXPECT_EQ(rows(d, "SELECT username, full_name FROM users"), "patron|Mağaza Sahibi\n");
  EXPECT_TRUE(login("patron", initial).has_value());

  // Reported as a failure instead of answering an id that was never stored.
  auto missing = d.save_user(user("", "yeni"), std::nullopt);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Kullanıcı bulunamadı.");
  auto unknown = d.save_user(user("no-such-id", "yeni"), std::nullopt);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "Kullanıcı bulunamadı.");
  // Neither failed call may leave a row behind; the one user counted is the renamed administrator.
  EXPECT_EQ(scalar(d, "SELECT COUNT(*) FROM users"), "1");
}

TEST_F(Users, a_user_name_that_another_user_holds_fails_and_leaves_that_user_alone) {
  ASSERT_TRUE(d.save_user(user("u1", "ayse"), std::string("p1")).ok());
  // Backdates the row so that a save done as delete and insert would show, because the creation
  // time would then jump to the present.
  exec(d, "UPDATE users SET created_at = '2020-01-01 00:00:00' WHERE id = 'u1'");
  // The name clash is tried on both paths: here a new id with a password, and below an existing id
  // without one.
  auto clash = d.save_user(user("u2", "ayse"), std::string("p2"));
  ASSERT_FALSE(clash.ok());
  EXPECT_EQ(clash.error(), "UNIQUE constraint failed: users.username");
  auto clash_no_pw = d.save_user(user("admin", "ayse", "root"), std::nullopt);
  ASSERT_FALSE(clash_no_pw.ok());
  EXPECT_EQ(clash_no_pw.error(), "UNIQUE constraint failed: users.username");
  // The old password still works, so the clash neither replaced the row of `u1` nor changed its
  // hash.
  EXPECT_TRUE(login("ayse", "p1").has_value());

  // Saving the same user again with a password keeps when it was created.
  ASSERT_TRUE(d.save_user(user("u1", "ayse2"), std::string("p3")).ok());
  EXPECT_EQ(rows(d, "SELECT username, created_at FROM users WHERE id = 'u1'"), "ayse2|2020-01-01 00:00:00\n");

  // The role must exist: foreign keys are enforced on this connection, and the constraint's own
  // message reaches the caller.
  auto role = d.save_user(user("u3", "mehmet", "nope"), std::string("p"));
  ASSERT_FALSE(role.ok());
  EXPECT_EQ(role.error(), "FOREIGN KEY constraint failed");
}

TEST_F(Users, the_last_active_administrator_cannot_be_deleted) {
  // Deleting an id that does not exist counts as success, so a repeated deletion does no harm.
  ASSERT_TRUE(d.delete_user("no-such-id").ok());
  auto last = d.delete_user("admin");
  ASSERT_FALSE(last.ok());
  EXPECT_EQ(last.error(), "Son yönetici hesabı silinemez.");

  ASSERT_TRUE(d.save_user(user("r2", "ikinci", "root", false), std::string("p")).ok());
  EXPECT_FALSE(d.delete_user("admin").ok());  // an inactive one does not count
  // Saving `r2` again under the same id updates it to active. With two active administrators,
  // `admin` may now go.
  ASSERT_TRUE(d.save_user(user("r2", "ikinci", "root", true), std::string("p")).ok());
  ASSERT_TRUE(d.delete_user("admin").ok());
  EXPECT_EQ(rows(d, "SELECT id FROM users"), "r2\n");

  ASSERT_TRUE(d.save_user(user("s1", "kasiyer"), std::string("p")).ok());
  // The event refers to `s1`. That user is staff, so the administrator rule does not apply and the
  // refusal below comes from the foreign key.
  exec(d,
       "INSERT INTO calendar_events (id, user_id, title, start_time, end_time, kind) "
       "VALUES ('e1', 's1', 't', 'a', 'b', 'MEETING')");
  auto referenced = d.delete_user("s1");
  ASSERT_FALSE(referenced.ok());
  EXPECT_EQ(referenced.error(), "FOREIGN KEY constraint failed");
  auto listed = d.get_users();
  ASSERT_TRUE(listed.ok()) << listed.error();
  // `r2` and `s1` remain: the refused deletion removed nothing.
  EXPECT_EQ(listed->size(), 2u);
}

TEST_F(Users, the_recovery_key_resets_the_administrator_password) {
  // No key stored: every key is wrong, the empty one included.
  for (const char* key : {"", "anything"}) {
    // A wrong key is a normal answer, `ok` holding false; an error is left for a store that fails.
    auto r = d.reset_password_with_token(key, "yeni");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(*r) << key;
  }
  set_recovery_token("TRNK-1234-ABCD");
  // The key must match whole and in its exact case: these are a lower-case copy, one character too
  // few, one too many, and none at all.
  for (const char* key : {"trnk-1234-abcd", "TRNK-1234-ABC", "TRNK-1234-ABCDE", ""}) {
    auto r = d.reset_password_with_token(key, "yeni");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(*r) << key;
  }
  // Each refused attempt offered "yeni" as the new password, so the initial one still working
  // shows that nothing was written.
  EXPECT_TRUE(login("admin", initial).has_value());

  // The wizard renamed the administrator; the reset still finds it by its id.
  exec(d, "UPDATE users SET username = 'patron' WHERE id = 'admin'");
  auto ok = d.reset_password_with_token("TRNK-1234-ABCD", "yeni parola");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_TRUE(*ok);
  EXPECT_TRUE(login("patron", "yeni parola").has_value());
  EXPECT_FALSE(login("patron", initial).has_value());
  EXPECT_TRUE(util::is_password_hash(scalar(d, "SELECT password_hash FROM users WHERE id = 'admin'")));

  // The key stays valid; with no administrator row nothing changes and the answer says so.
  ASSERT_TRUE(d.save_user(user("r2", "ikinci", "root"), std::string("p")).ok());
  // Possible because `r2` is a second active administrator. The reset looks for the id `admin`,
  // not for the role, so `r2` does not stand in for it.
  ASSERT_TRUE(d.delete_user("admin").ok());
  auto none = d.reset_password_with_token("TRNK-1234-ABCD", "x");
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(*none);
}

// Fills every table that reset_database touches or keeps, one row each where possible.
void fill_store(db::Database& d) {
  // Parents come before the rows that refer to them, such as product and customer before the sale
  // and the sale before its item, because foreign keys are checked on insert. Companies, branches,
  // roles, users and product categories are not inserted here; the fresh store must already hold
  // them.
  exec(d, R"(
    INSERT INTO warehouses (id, branch_id, name) VALUES ('w', 'main', 'Depo');
    INSERT INTO expense_categories (id, name) VALUES ('ec', 'Kira');
    INSERT INTO service_categories (id, name, sector) VALUES ('sc', 'Bakım', 'AUTO');
    INSERT INTO marketplace_configs (id, platform, api_key) VALUES ('m', 'TRENDYOL', 'k');
    INSERT INTO settings (key, value) VALUES ('other', 'x');
    INSERT INTO products (id, name, sale_price) VALUES ('p', 'Su', 5);
    INSERT INTO customers (id, branch_id, name) VALUES ('c', 'main', 'Ali');
    INSERT INTO sales (id, branch_id, user_id, total_amount, payment_method, customer_id)
      VALUES ('s', 'main', 'admin', 5, 'CASH', 'c');
    INSERT INTO sale_items (id, sale_id, product_id, quantity, unit_price, tax_amount, total_price)
      VALUES ('si', 's', 'p', 1, 5, 0, 5);
    INSERT INTO stock_transactions (id, branch_id, user_id, product_id, type, quantity)
      VALUES ('st', 'main', 'admin', 'p', 'OUT', 1);
    INSERT INTO stock_transfers (id, from_branch_id, to_branch_id, user_id, product_id, quantity)
      VALUES ('tr', 'main', 'main', 'admin', 'p', 1);
    INSERT INTO customer_ledger (id, customer_id, user_id, type, amount) VALUES ('cl', 'c', 'admin', 'SALE', 5);
    INSERT INTO service_orders (id, branch_id, customer_id, category_id, device_info, issue_description)
      VALUES ('so', 'main', 'c', 'sc', '{}', 'i');
    INSERT INTO expenses (id, branch_id, category, amount) VALUES ('ex', 'main', 'Kira', 1);
    INSERT INTO personnel (id, branch_id, full_name) VALUES ('pe', 'main', 'Veli');
    INSERT INTO personnel_payments (id, personnel_id, amount, type) VALUES ('pp', 'pe', 1, 'SALARY');
    INSERT INTO suppliers (id, branch_id, company_name) VALUES ('su', 'main', 'Firma');
    INSERT INTO supplier_ledger (id, supplier_id, user_id, type, amount) VALUES ('sl', 'su', 'admin', 'DEBT', 1);
    INSERT INTO calendar_events (id, user_id, title, start_time, end_time, kind) VALUES ('ce', 'admin', 't', 'a', 'b', 'X');
    INSERT INTO campaigns (id, title, kind) VALUES ('ca', 't', 'DISCOUNT');
    INSERT INTO sync_queue (table_name, record_id, action) VALUES ('sales', 's', 'INSERT');
  )");
}

// A table that the reset starts to empty or to spare has to be moved between these two lists.
// Their order affects no check, as the tables are just counted.
constexpr const char* kEmptiedTables[] = {
    "sale_items",      "sales",           "stock_transactions", "stock_transfers",
    "customer_ledger", "service_orders",  "expenses",           "personnel_payments",
    "personnel",       "supplier_ledger", "suppliers",          "calendar_events",
    "campaigns",       "sync_queue",      "products",           "customers"};
constexpr const char* kKeptTables[] = {"companies",
                                       "branches",
                                       "warehouses",
                                       "roles",
                                       "users",
                                       "product_categories",
                                       "settings",
                                       "expense_categories",
                                       "service_categories",
                                       "marketplace_configs"};

// A table name cannot be a bound SQL parameter, so it is joined into the text. The count comes
// back as text, hence the comparisons with "0".
std::string count_of(db::Database& d, const char* table) {
  return scalar(d, std::string("SELECT COUNT(*) FROM ") + table);
}

// Joins all counts into one string, such as "sale_items=1 sales=1 ...", so one comparison covers
// every listed table and a failure shows which one differs.
std::string counts(db::Database& d) {
  std::string out;
  for (const char* t : kEmptiedTables) out += std::string(t) + "=" + count_of(d, t) + " ";
  for (const char* t : kKeptTables) out += std::string(t) + "=" + count_of(d, t) + " ";
  return out;
}

TEST_F(Users, the_store_reset_empties_exactly_the_operational_tables) {
  fill_store(d);
  std::vector<std::string> kept_before;
  // Without rows beforehand, a count of zero after the reset would prove nothing.
  for (const char* t : kEmptiedTables) ASSERT_NE(count_of(d, t), "0") << t;
  for (const char* t : kKeptTables) {
    ASSERT_NE(count_of(d, t), "0") << t;
    // Pushed in the order of `kKeptTables`, so index `i` below pairs each table with its own
    // earlier count.
    kept_before.push_back(count_of(d, t));
  }
  ASSERT_TRUE(d.reset_database().ok());
  for (const char* t : kEmptiedTables) EXPECT_EQ(count_of(d, t), "0") << t;
  for (size_t i = 0; i < std::size(kKeptTables); ++i)
    EXPECT_EQ(count_of(d, kKeptTables[i]), kept_before[i]) << kKeptTables[i];
}

TEST_F(Users, a_failing_reset_rolls_everything_back_and_leaves_no_transaction_open) {
  fill_store(d);
  // A row of a kept table that still points at a customer makes the last deletion fail.
  exec(d,
       "INSERT INTO customer_interactions (id, customer_id, user_id, type) VALUES ('ci', 'c', 'admin', "
       "'CALL')");
  // Taken after the extra interaction row is in, so it describes the exact state the rollback has
  // to restore.
  const std::string before = counts(d);
  auto r = d.reset_database();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "FOREIGN KEY constraint failed");
  EXPECT_EQ(counts(d), before);
  // SQLite returns nonzero here when no transaction is open. One left open would take in later
  // writes without committing them.
  EXPECT_NE(sqlite3_get_autocommit(d.conn()), 0);
}

TEST_F(Users, branch_ids_resolve_to_an_existing_branch_when_one_exists) {
  EXPECT_EQ(d.resolve_branch_id("main"), "main");
  EXPECT_EQ(d.resolve_branch_id("default"), "main");
  EXPECT_EQ(d.resolve_branch_id(""), "main");
  // Users go first because they refer to branches. With no branch left to fall back on, the id
  // comes back unchanged.
  exec(d, "DELETE FROM users; DELETE FROM branches");
  EXPECT_EQ(d.resolve_branch_id("default"), "default");
}

TEST_F(Users, todays_summary_reads_whole_and_fractional_amounts) {
  // With no sales the average must be 0.0, not the result of dividing by zero.
  auto empty = d.get_daily_summary();
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(dump_json(to_json(*empty)),
            R"({"total_revenue":0.0,"transaction_count":0,"average_ticket":0.0})");
  // Two sales are stamped with the current time and one lies in 2001. Counting today's gives 100 +
  // 50 = 150 and 150 / 2 = 75; including the old one would give 220.5 over three sales.
  exec(d, R"(
    INSERT INTO sales (id, branch_id, user_id, total_amount, payment_method, created_at)
      VALUES ('a', 'main', 'admin', 100.0, 'CASH', strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
             ('b', 'main', 'admin', 50.0, 'CASH', strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
             ('c', 'main', 'admin', 70.5, 'CASH', '2001-01-01T10:00:00Z');
  )");
  auto two = d.get_daily_summary();
  ASSERT_TRUE(two.ok()) << two.error();
  EXPECT_EQ(dump_json(to_json(*two)),
            R"({"total_revenue":150.0,"transaction_count":2,"average_ticket":75.0})");
}

}  // namespace
}  // namespace tarnik::test
