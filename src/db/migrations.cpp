// Column migrations and the first-run seed.
//
// There is no schema version: each step looks at the file itself. A migration adds a column
// when PRAGMA table_info does not list it; the administrator seed runs while the store has no
// way to sign in as an administrator; the category seed runs while there are no categories.
// Payments closed by an older program give up their sale and copy, as a payment does now when
// it closes.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/sqlite.h"
#include "util/crypto.h"
#include "util/ulid.h"

namespace tarnik::db {

namespace {

struct Migration {
  const char* table;
  const char* column;
  const char* pragma;  // "PRAGMA table_info(<table>)"
  const char* alter;   // "ALTER TABLE <table> ADD COLUMN <column> <type>"
};

constexpr Migration kMigrations[] = {
    {"products", "branch_id", "PRAGMA table_info(products)",
     "ALTER TABLE products ADD COLUMN branch_id TEXT"},
    {"sales", "branch_id", "PRAGMA table_info(sales)", "ALTER TABLE sales ADD COLUMN branch_id TEXT"},
    {"sales", "user_id", "PRAGMA table_info(sales)", "ALTER TABLE sales ADD COLUMN user_id TEXT"},
    {"stock_transactions", "branch_id", "PRAGMA table_info(stock_transactions)",
     "ALTER TABLE stock_transactions ADD COLUMN branch_id TEXT"},
    {"stock_transactions", "user_id", "PRAGMA table_info(stock_transactions)",
     "ALTER TABLE stock_transactions ADD COLUMN user_id TEXT"},
    {"products", "tare_weight", "PRAGMA table_info(products)",
     "ALTER TABLE products ADD COLUMN tare_weight DECIMAL(12, 3) DEFAULT 0.000"},
    {"sales", "payment_id", "PRAGMA table_info(sales)", "ALTER TABLE sales ADD COLUMN payment_id TEXT"},
};

// Column names of a table. A read error ends the list where it happened; it is kept beside the
// list so that a column missing from a cut-short list is not taken for an absent one.
struct ColumnList {
  std::vector<std::string> names;
  std::optional<Error> cut_short;
};

Result<ColumnList> column_names(sqlite3* conn, const char* pragma) {
  TARNIK_TRY_ASSIGN(auto st, Stmt::prepare(conn, pragma));
  ColumnList list;
  for (;;) {
    auto row = st.step();
    if (!row) {
      list.cut_short = std::move(row).take_error();
      break;
    }
    if (!*row) break;
    if (sqlite3_column_type(st.raw(), 1) == SQLITE_TEXT) list.names.push_back(st.text(1));
  }
  return list;
}

void print_line(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

constexpr const char* kRootPermissions =
    R"(["admin", "pos", "stock", "crm", "reports", "settings", "service", "marketplace", "ai", "organization"])";

}  // namespace

Status Database::run_migrations() {
  for (const auto& m : kMigrations) {
    TARNIK_TRY_ASSIGN(ColumnList columns, column_names(conn_, m.pragma));
    bool present = false;
    for (const auto& n : columns.names) present = present || n == m.column;
    if (present) continue;
    // The ALTER would fail as "duplicate column" on a column the list only failed to reach.
    if (columns.cut_short) return std::move(*columns.cut_short);
    TARNIK_TRY(run(conn_, m.alter));
  }
  // The index holds only the rows that still keep a sale (the unfinished payment, and the closed
  // ones of an older file), so each start finds them without reading every closed payment.
  // The freed pages are reused by later rows; the file is not rebuilt.
  TARNIK_TRY(
      run(conn_, "CREATE INDEX IF NOT EXISTS idx_payments_kept ON payments(open_slot) WHERE sale <> ''"));
  return run(conn_,
             "UPDATE payments INDEXED BY idx_payments_kept SET sale = '', copy = NULL "
             "WHERE sale <> '' AND open_slot IS NULL");
}

Status Database::seed_admin(std::string_view initial_password) {
  // The organisation screen files every non-administrator under the role "staff"; without the
  // row the foreign key of users.role_id would refuse each such account. Older files get it too.
  TARNIK_TRY(run(conn_, "INSERT OR IGNORE INTO roles (id, name) VALUES (?, ?)", "staff", "Personel"));
  TARNIK_TRY_ASSIGN(const std::int64_t admins, count_admin_users());
  // A store that still has an administrator (renamed by the first-run wizard, say) must not get
  // a second one with the well-known initial password.
  TARNIK_TRY_ASSIGN(const std::int64_t roots, count_active_root_users());
  if (admins != 0 || roots != 0) {
    print_line("Admin user already exists, skipping seed.");
    return {};
  }
  print_line("Seeding initial admin user...");
  TARNIK_TRY_ASSIGN(const std::string hash, util::hash_password(initial_password));

  TARNIK_TRY(
      run(conn_, "INSERT OR IGNORE INTO companies (id, name) VALUES (?, ?)", "default", "Tarnik Genel"));
  TARNIK_TRY(run(conn_, "INSERT OR IGNORE INTO branches (id, company_id, name) VALUES (?, ?, ?)", "main",
                 "default", "Merkez Şube"));
  TARNIK_TRY(run(conn_, "INSERT OR IGNORE INTO roles (id, name, permissions) VALUES (?, ?, ?)", "root",
                 "Yönetici", kRootPermissions));
  TARNIK_TRY(run(conn_,
                 "INSERT OR IGNORE INTO users (id, branch_id, role_id, username, password_hash, full_name) "
                 "VALUES (?, ?, ?, ?, ?, ?)",
                 "admin", "main", "root", "admin", hash, "Sistem Yöneticisi"));

  // Rows of older files that predate branches and users; failures here are not fatal.
  (void)run(conn_, "UPDATE products SET branch_id = ? WHERE branch_id IS NULL", "main");
  (void)run(conn_, "UPDATE sales SET branch_id = ?, user_id = ? WHERE branch_id IS NULL", "main", "admin");
  (void)run(conn_, "UPDATE stock_transactions SET branch_id = ?, user_id = ? WHERE branch_id IS NULL", "main",
            "admin");
  return {};
}

Status Database::seed_categories() {
  TARNIK_TRY_ASSIGN(const std::int64_t n, count_categories());
  if (n != 0) return {};
  struct Cat {
    const char* name;
    const char* icon;
    const char* color;
  };
  static constexpr Cat kCats[] = {
      {"GIDA", "Apple", "text-red-500"},
      {"İÇECEK", "Coffee", "text-amber-500"},
      {"TEMİZLİK", "Sparkles", "text-blue-500"},
      {"DİĞER", "Package", "text-gray-500"},
  };
  for (const auto& c : kCats) {
    TARNIK_TRY(run(conn_, "INSERT INTO product_categories (id, name, icon, color) VALUES (?, ?, ?, ?)",
                   util::new_ulid(), c.name, c.icon, c.color));
  }
  return {};
}

}  // namespace tarnik::db
