// Expenses and the list of expense categories. An expense carries its category's name, not
// its id, so renaming or deleting a category leaves the expenses as they are.
#include "db/database.h"
#include "db/row_reader.h"
#include "db/sqlite.h"
#include "util/ulid.h"

namespace tarnik::db {

namespace {

// The two columns an expense category has; answered as a ProductCategory without icon and color.
struct CategoryRow {
  std::string id;
  std::string name;
  static const codec::RecordDesc& desc() {
    static const codec::FieldDesc fields[] = {codec::field<&CategoryRow::id>("id"),
                                              codec::field<&CategoryRow::name>("name")};
    static const codec::RecordDesc d{"CategoryRow", fields};
    return d;
  }
};

}  // namespace

Result<std::vector<Expense>> Database::get_expenses() {
  auto st = Stmt::prepare(
      conn_, "SELECT id, branch_id, category, amount, description, date FROM expenses ORDER BY date DESC");
  if (!st) return std::move(st).take_error();
  return read_rows<Expense>(*st);
}

Result<std::string> Database::save_expense(const Expense& e) {
  const std::string id = e.id.empty() ? util::new_ulid() : e.id;
  const std::string branch = resolve_branch_id(e.branch_id);
  auto st = Stmt::prepare(conn_,
                          "INSERT OR REPLACE INTO expenses (id, branch_id, category, amount, description, "
                          "date) VALUES (?, ?, ?, ?, ?, ?)");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind_all(id, branch, e.category, e.amount, e.description, e.date));
  TARNIK_TRY(st->exec());
  return id;
}

Status Database::delete_expense(const std::string& id) {
  auto st = Stmt::prepare(conn_, "DELETE FROM expenses WHERE id = ?");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind(1, id));
  return st->exec();
}

Result<std::vector<ProductCategory>> Database::get_expense_categories() {
  auto st = Stmt::prepare(conn_, "SELECT id, name FROM expense_categories");
  if (!st) return std::move(st).take_error();
  auto rows = read_rows<CategoryRow>(*st);
  if (!rows) return std::move(rows).take_error();
  std::vector<ProductCategory> out;
  out.reserve(rows->size());
  for (auto& r : *rows)
    out.push_back(ProductCategory{std::move(r.id), std::move(r.name), std::nullopt, std::nullopt});
  return out;
}

// The caller makes the id; the empty text is stored as it is.
Status Database::save_expense_category(const std::string& id, const std::string& name) {
  auto st = Stmt::prepare(conn_, "INSERT OR REPLACE INTO expense_categories (id, name) VALUES (?, ?)");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind_all(id, name));
  return st->exec();
}

Status Database::delete_expense_category(const std::string& id) {
  auto st = Stmt::prepare(conn_, "DELETE FROM expense_categories WHERE id = ?");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind(1, id));
  return st->exec();
}

}  // namespace tarnik::db
