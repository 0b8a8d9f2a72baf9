// Expenses and the list of expense categories. An expense carries its category's name, not
// its id, so renaming or deleting a category leaves the expenses as they are.
#include "db/database.h"
#include "db/sqlite.h"
#include "util/record_codec.h"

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
  return query<Expense>(
      conn_, "SELECT id, branch_id, category, amount, description, date FROM expenses ORDER BY date DESC");
}

Result<std::string> Database::save_expense(const Expense& e) {
  return save_with_id(conn_,
                      "INSERT OR REPLACE INTO expenses (id, branch_id, category, amount, description, "
                      "date) VALUES (?, ?, ?, ?, ?, ?)",
                      e.id, resolve_branch_id(e.branch_id), e.category, e.amount, e.description, e.date);
}

Status Database::delete_expense(const std::string& id) {
  return run(conn_, "DELETE FROM expenses WHERE id = ?", id);
}

Result<std::vector<ProductCategory>> Database::get_expense_categories() {
  TARNIK_TRY_ASSIGN(auto rows, query<CategoryRow>(conn_, "SELECT id, name FROM expense_categories"));
  std::vector<ProductCategory> out;
  out.reserve(rows.size());
  for (auto& r : rows)
    out.push_back(ProductCategory{std::move(r.id), std::move(r.name), std::nullopt, std::nullopt});
  return out;
}

// The caller makes the id; the empty text is stored as it is.
Status Database::save_expense_category(const std::string& id, const std::string& name) {
  return run(conn_, "INSERT OR REPLACE INTO expense_categories (id, name) VALUES (?, ?)", id, name);
}

Status Database::delete_expense_category(const std::string& id) {
  return run(conn_, "DELETE FROM expense_categories WHERE id = ?", id);
}

}  // namespace tarnik::db
