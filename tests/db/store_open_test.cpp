// Opening the store: schema, migrations, seeds and the failures of opening.
#include <fstream>

#include "app_context/services.h"
#include "platform/platform.h"
#include "store_fixture.h"
#include "support/interrupt.h"
#include "util/crypto.h"

namespace tarnik::test {
namespace {

// Starts a store with init_database and checks the tables, seed rows, printed line, file
// permissions or error text it leaves. Opening the same folder again stands for a later start, and
// snapshot() texts taken before and after show whether that start changed anything. Most tests go
// through open_store(), which fails the test on an error; those that expect an error or need
// another password call init_database themselves. This list is sorted by name with a newline after
// each entry, the form in which rows() returns it.
constexpr const char* kAllTables =
    "branches\ncalendar_events\ncampaigns\ncompanies\ncustomer_interactions\ncustomer_ledger\ncustomers\n"
    "expense_categories\nexpenses\nmarketplace_configs\npayments\npersonnel\npersonnel_payments\nproduct_"
    "categories\n"
    "products\nroles\nsale_items\nsales\nservice_categories\nservice_orders\nsettings\nstock_transactions\n"
    "stock_transfers\nsupplier_ledger\nsuppliers\nsync_queue\nusers\nwarehouses\n";

// Everything a start could change: every row of every table, in a fixed order.
std::string snapshot(db::Database& d) {
  // Walks the table names and appends each table's rows under a "[name]" heading, so that equal
  // rows in different tables stay apart.
  std::string all;
  auto names = rows(d, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  size_t pos = 0;
  while (pos < names.size()) {
    // Each name ends with '\n', so the search finds one. For "branches\ncalendar_events\n" the
    // first round has pos 0 and nl 8, takes "branches" and goes on at 9.
    size_t nl = names.find('\n', pos);
    std::string t = names.substr(pos, nl - pos);
    // Sorting by rowid gives the same order on each call; it needs tables that have a rowid.
    all += "[" + t + "]\n" + rows(d, "SELECT * FROM " + t + " ORDER BY rowid");
    pos = nl + 1;
  }
  // Adds the SQL of the tables and indexes, so a new column or index shows even where no row
  // differs.
  return all + rows(d, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
}

// Fixes the exact result of a first start; a change to the schema or the seeds has to be matched
// here.
TEST(StoreOpen, a_fresh_folder_gets_the_file_the_schema_and_the_seed_rows) {
  TempDir tmp;
  // Neither level exists yet, so the start has to create the whole path.
  const auto dir = tmp.path() / "nested" / "com.tarnik.quorvex";
  std::string out;
  auto d = open_store(dir, &out);
  EXPECT_EQ(out, "Seeding initial admin user...\n");
  EXPECT_TRUE(std::filesystem::exists(dir / "tarnik.db"));

  EXPECT_EQ(
      rows(d,
           "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY name"),
      kAllTables);
  // SQLite makes this table itself once a table uses AUTOINCREMENT, which is why the list above
  // leaves it out.
  EXPECT_EQ(scalar(d, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_sequence'"), "1");
  // The sqlite_autoindex entries are left out because SQLite creates them itself for PRIMARY KEY
  // and UNIQUE.
  EXPECT_EQ(rows(d,
                 "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE "
                 "'sqlite_autoindex%' ORDER BY name"),
            "idx_customers_branch|customers\nidx_payments_kept|payments\nidx_products_barcode|products\n"
            "idx_sale_items_product|sale_items\nidx_sale_items_sale|sale_items\nidx_sales_created_at|sales\n"
            "idx_sales_created_day|sales\nidx_sales_payment|sales\n"
            "idx_stock_product_date|stock_transactions\n");
  EXPECT_EQ(scalar(d, "PRAGMA journal_mode"), "wal");
  // Unlike the journal mode, which stays in the file, this setting belongs to a connection and has
  // to be made at each open.
  EXPECT_EQ(scalar(d, "PRAGMA foreign_keys"), "1");

  EXPECT_EQ(rows(d, "SELECT id, name FROM companies"), "default|Tarnik Genel\n");
  EXPECT_EQ(rows(d, "SELECT id, company_id, name FROM branches"), "main|default|Merkez Şube\n");
  // The length also shows that the NULL of "staff" is a real NULL and not an empty text.
  EXPECT_EQ(rows(d, "SELECT id, name, permissions, length(permissions) FROM roles ORDER BY id"),
            "root|Yönetici|[\"admin\", \"pos\", \"stock\", \"crm\", \"reports\", \"settings\", \"service\", "
            "\"marketplace\", \"ai\", \"organization\"]|103\n"
            "staff|Personel|<null>|<null>\n");
  EXPECT_EQ(rows(d, "SELECT id, branch_id, role_id, username, full_name, is_active FROM users"),
            "admin|main|root|admin|Sistem Yöneticisi|1\n");

  // Only the salted hash of the configured password is stored.
  const std::string hash = scalar(d, "SELECT password_hash FROM users WHERE id = 'admin'");
  const std::string initial = app_context::service_config().initial_admin_password;
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  EXPECT_EQ(hash.find(initial), std::string::npos);
  EXPECT_TRUE(util::verify_password(initial, hash));

  // The ids are new in each run, so only their length, that of a ULID, can be compared.
  EXPECT_EQ(
      rows(d, "SELECT name, icon, color, length(id) FROM product_categories ORDER BY rowid"),
      "GIDA|Apple|text-red-500|26\nİÇECEK|Coffee|text-amber-500|26\nTEMİZLİK|Sparkles|text-blue-500|26\n"
      "DİĞER|Package|text-gray-500|26\n");
}

// Calls init_database directly, since open_store() would pass the configured password.
TEST(StoreOpen, the_first_administrator_gets_the_password_its_opener_gives) {
  TempDir tmp;
  testing::internal::CaptureStdout();
  auto r = db::Database::init_database(tmp.path(), "Kurulum-Parolası-1");
  (void)testing::internal::GetCapturedStdout();
  ASSERT_TRUE(r.ok()) << r.error();
  const std::string hash = scalar(*r, "SELECT password_hash FROM users WHERE id = 'admin'");
  EXPECT_TRUE(util::verify_password("Kurulum-Parolası-1", hash));
  // The given password replaces the configured one; the two must not both open the account.
  EXPECT_FALSE(util::verify_password(app_context::service_config().initial_admin_password, hash));
}

TEST(StoreOpen, a_second_start_changes_nothing_and_says_the_admin_exists) {
  TempDir tmp;
  std::string before;
  {
    // The block closes the first connection, so the second open is a real new start.
    auto d = open_store(tmp.path());
    before = snapshot(d);
  }
  std::string out;
  auto d = open_store(tmp.path(), &out);
  EXPECT_EQ(out, "Admin user already exists, skipping seed.\n");
  // A repeated seed would show here even with the same names, because the password's salt and the
  // category ids would differ.
  EXPECT_EQ(snapshot(d), before);
}

// The administrator is not looked up by username, and the categories are checked on their own: one
// seed can be skipped while the other runs.
TEST(StoreOpen, a_renamed_administrator_is_not_seeded_again_but_deleted_categories_are) {
  TempDir tmp;
  {
    auto d = open_store(tmp.path());
    exec(d, "UPDATE users SET username = 'patron' WHERE id = 'admin'");
    exec(d, "DELETE FROM product_categories");
  }
  std::string out;
  auto d = open_store(tmp.path(), &out);
  // A second administrator with the known initial password must not appear.
  EXPECT_EQ(out, "Admin user already exists, skipping seed.\n");
  EXPECT_EQ(rows(d, "SELECT id, username FROM users"), "admin|patron\n");
  // The table was empty, so the four default categories are back.
  EXPECT_EQ(scalar(d, "SELECT COUNT(*) FROM product_categories"), "4");
}

// The counterpart of the test above: here the account is also inactive, so it no longer counts as
// an administrator and the seed is tried.
TEST(StoreOpen, a_store_without_any_administrator_is_seeded_again) {
  TempDir tmp;
  {
    auto d = open_store(tmp.path());
    exec(d, "UPDATE users SET username = 'eski', is_active = 0 WHERE id = 'admin'");
  }
  std::string out;
  auto d = open_store(tmp.path(), &out);
  // The line tells that the seed was tried, not that a row was added.
  EXPECT_EQ(out, "Seeding initial admin user...\n");
  // The row with id "admin" exists, so OR IGNORE keeps it as it was.
  EXPECT_EQ(rows(d, "SELECT id, username, is_active FROM users"), "admin|eski|0\n");
}

// Writes an old file by hand and lets init_database bring it up to date.
TEST(StoreOpen, an_old_file_gains_the_missing_columns_and_keeps_its_rows) {
  TempDir tmp;
  {
    sqlite3* c = nullptr;
    // Uses plain SQLite, so that the file exists with the old tables before init_database first
    // sees it.
    ASSERT_EQ(sqlite3_open((tmp.path() / "tarnik.db").c_str(), &c), SQLITE_OK);
    // These tables lack `branch_id`; `products` also lacks `tare_weight`, and the other two lack
    // `user_id`. One row in each shows what old rows receive.
    const char* old_schema = R"(
      CREATE TABLE products (id TEXT PRIMARY KEY, barcode TEXT UNIQUE, name TEXT NOT NULL, category_id TEXT,
        unit TEXT DEFAULT 'adet', purchase_price DECIMAL(12, 2) DEFAULT 0.00, sale_price DECIMAL(12, 2) NOT NULL,
        tax_rate INTEGER DEFAULT 18, stock_quantity DECIMAL(12, 3) DEFAULT 0.000,
        min_stock_level DECIMAL(12, 3) DEFAULT 0.000, is_favorite BOOLEAN DEFAULT FALSE,
        is_active BOOLEAN DEFAULT TRUE, synced BOOLEAN DEFAULT FALSE, updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);
      CREATE TABLE sales (id TEXT PRIMARY KEY, total_amount DECIMAL(12, 2) NOT NULL,
        discount_amount DECIMAL(12, 2) DEFAULT 0.00, payment_method TEXT NOT NULL, customer_id TEXT,
        created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, synced BOOLEAN DEFAULT FALSE);
      CREATE TABLE stock_transactions (id TEXT PRIMARY KEY, product_id TEXT NOT NULL, type TEXT NOT NULL,
        quantity DECIMAL(12, 3) NOT NULL, reason TEXT, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
        synced BOOLEAN DEFAULT FALSE);
      INSERT INTO products (id, barcode, name, sale_price) VALUES ('p1', '869', 'Ekmek', 10);
      INSERT INTO sales (id, total_amount, payment_method) VALUES ('s1', 10, 'CASH');
      INSERT INTO stock_transactions (id, product_id, type, quantity) VALUES ('t1', 'p1', 'OUT', 1);
    )";
    ASSERT_EQ(sqlite3_exec(c, old_schema, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(c);
  }
  std::string out;
  auto d = open_store(tmp.path(), &out);
  // The old file has no users table, so the administrator is seeded as in a new store.
  EXPECT_EQ(out, "Seeding initial admin user...\n");
  EXPECT_EQ(
      rows(d, "SELECT name FROM pragma_table_info('products') WHERE name IN ('branch_id', 'tare_weight')"),
      "branch_id\ntare_weight\n");
  // The comparison yields 1 for zero however the number is stored, so the check does not depend on
  // whether it reads "0" or "0.0".
  EXPECT_EQ(rows(d, "SELECT id, name, branch_id, tare_weight = 0 FROM products"), "p1|Ekmek|main|1\n");
  // Rows from before the columns existed are assigned to the seeded branch and the seeded
  // administrator.
  EXPECT_EQ(rows(d, "SELECT id, branch_id, user_id FROM sales"), "s1|main|admin\n");
  EXPECT_EQ(rows(d, "SELECT id, branch_id, user_id FROM stock_transactions"), "t1|main|admin\n");
  // A later start finds every column and changes nothing.
  const std::string before = snapshot(d);
  // The same folder spelled another way, opened while the first connection is still in use.
  auto again = open_store(tmp.path() / ".");
  EXPECT_EQ(snapshot(again), before);
}

// A column list cut short by an engine error fails the start with that error, not with the
// "duplicate column" of an ALTER for a column the list never reached.
TEST(StoreOpen, an_error_while_listing_the_columns_fails_the_start_with_that_error) {
  for (const char* pragma : {"PRAGMA table_info(products)", "PRAGMA table_info(stock_transactions)"}) {
    SCOPED_TRACE(pragma);
    TempDir tmp;
    open_store(tmp.path());  // the file holds every column already
    // The result is made inside the block but read after it, once the interruption has ended.
    std::optional<Result<db::Database>> r;
    {
      // Lives only in this block, so that the open further down runs undisturbed.
      InterruptStatement broken(pragma);
      testing::internal::CaptureStdout();
      r.emplace(
          db::Database::init_database(tmp.path(), app_context::service_config().initial_admin_password));
      testing::internal::GetCapturedStdout();
    }
    ASSERT_FALSE(r->ok());
    EXPECT_EQ(r->error(), "interrupted");
    auto again = open_store(tmp.path());
    // The failed start did no harm to the table: 14 columns of the old layout plus `branch_id` and
    // `tare_weight` make 16.
    EXPECT_EQ(scalar(again, "SELECT COUNT(*) FROM pragma_table_info('products')"), "16");
  }
}

TEST(StoreOpen, a_file_that_is_not_a_database_fails_with_the_engine_text) {
  TempDir tmp;
  {
    std::ofstream f(tmp.path() / "tarnik.db", std::ios::binary);
    // The file needs content: SQLite takes an empty file for a new database, but 4096 times 'x'
    // has no valid header.
    f << std::string(4096, 'x');
  }
  testing::internal::CaptureStdout();
  auto r = db::Database::init_database(tmp.path(), app_context::service_config().initial_admin_password);
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "file is not a database");
}

TEST(StoreOpen, a_data_folder_that_cannot_be_created_fails_with_the_system_text) {
  TempDir tmp;
  { std::ofstream(tmp.path() / "plain-file") << "x"; }
  // The parent of "data" is a regular file, so the system refuses to create a folder below it.
  auto r = db::Database::init_database(tmp.path() / "plain-file" / "data",
                                       app_context::service_config().initial_admin_password);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to create app data dir: Not a directory");
}

// The folder and the store files hold customers' details and password hashes: they are the
// user's alone, whether this start makes them or an older version left them open to others.
TEST(StoreOpen, the_data_folder_and_the_store_files_are_the_users_alone) {
  namespace fs = std::filesystem;
  TempDir tmp;
  // "new" lets the start create everything; "old" prepares a folder and files that others can
  // read, which the start has to tighten.
  struct Case {
    const char* name;
    bool older_files;
  } cases[] = {{"new", false}, {"old", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = tmp.path() / c.name / "tarnik";
    if (c.older_files) {
      fs::create_directories(dir);
      fs::permissions(dir, fs::perms(0755));
      {
        // The block closes the store. When the last connection closes, SQLite normally removes the
        // -wal and -shm files.
        auto first = open_store(dir);  // a store of an older version: made open to others
      }
      for (const char* f : {"tarnik.db", "tarnik.db-wal", "tarnik.db-shm"}) {
        // Append mode creates a file that is missing and leaves the content of an existing one
        // alone, so the permissions can be set on all three.
        std::ofstream(dir / f, std::ios::app).flush();
        fs::permissions(dir / f, fs::perms(0644));
      }
    }
    auto d = open_store(dir);
    // A write makes sure that the -wal and -shm files exist; `d` stays open because closing it
    // could remove them before the checks.
    ASSERT_EQ(sqlite3_exec(d.conn(), "CREATE TABLE written (x); INSERT INTO written VALUES (1)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // 0700 lets only the owner enter the folder; the files get 0600, as they need no execute bit.
    EXPECT_EQ(fs::status(dir).permissions(), fs::perms(0700));
    for (const char* f : {"tarnik.db", "tarnik.db-wal", "tarnik.db-shm"}) {
      ASSERT_TRUE(fs::exists(dir / f)) << f;
      EXPECT_EQ(fs::status(dir / f).permissions(), fs::perms(0600)) << f;
    }
  }
}

}  // namespace
}  // namespace tarnik::test
