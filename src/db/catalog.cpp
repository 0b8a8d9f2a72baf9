// The product catalogue and its categories.
//
// A product save writes all sixteen columns of the row with that id. It is an upsert on the
// id rather than INSERT OR REPLACE: a REPLACE that meets the UNIQUE barcode of another product
// deletes that other product, while the upsert fails with "UNIQUE constraint failed:
// products.barcode" and leaves every row as it was. An empty barcode is stored as NULL, so any
// number of products can be without one. Single statements autocommit; removing a category
// (two statements) is one transaction.
#include "db/database.h"
#include "db/row_reader.h"
#include "db/sqlite.h"
#include "db/write_txn.h"
#include "util/time.h"
#include "util/ulid.h"

namespace tarnik::db {

namespace {

// The sixteen columns in the order of Product.
#define TARNIK_PRODUCT_SELECT                                                                      \
  "SELECT id, branch_id, barcode, name, category_id, unit, purchase_price, sale_price, tax_rate, " \
  "stock_quantity, "                                                                               \
  "min_stock_level, is_favorite, is_active, synced, updated_at, tare_weight FROM products"

constexpr const char* kActiveProducts = TARNIK_PRODUCT_SELECT " WHERE is_active = 1 ORDER BY name ASC";

}  // namespace

Result<std::vector<Product>> Database::get_products() {
  TARNIK_TRY_ASSIGN(auto st, kept(kActiveProducts));
  return read_rows<Product>(st);
}

Result<std::string> Database::get_products_json() {
  TARNIK_TRY_ASSIGN(auto st, kept(kActiveProducts));
  static SizeHint hint;
  return rows_as_json<Product>(st, hint);
}

Result<std::string> Database::get_products_rows_json() {
  TARNIK_TRY_ASSIGN(auto st, kept(kActiveProducts));
  static SizeHint hint;
  return rows_as_json_arrays<Product>(st, hint);
}

Result<std::optional<Product>> Database::search_product(const std::string& barcode) {
  return query_one<Product>(conn_, TARNIK_PRODUCT_SELECT " WHERE barcode = ? AND is_active = 1", barcode);
}

Result<std::string> Database::save_product(const Product& p) {
  const std::string id = p.id.empty() ? util::new_ulid() : p.id;
  const std::string ts = util::utc_stamp();
  OptText branch = p.branch_id;
  if (branch && (branch->empty() || *branch == "default")) branch.reset();
  OptText category = p.category_id;
  if (category && category->empty()) category.reset();
  OptText barcode = p.barcode;
  if (barcode && barcode->empty()) barcode.reset();

  TARNIK_TRY(
      run(conn_,
          "INSERT INTO products (id, branch_id, barcode, name, category_id, unit, purchase_price, "
          "sale_price, tax_rate, "
          "stock_quantity, min_stock_level, is_favorite, is_active, synced, updated_at, tare_weight) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?) "
          "ON CONFLICT(id) DO UPDATE SET branch_id = excluded.branch_id, barcode = excluded.barcode, "
          "name = excluded.name, category_id = excluded.category_id, unit = excluded.unit, "
          "purchase_price = excluded.purchase_price, sale_price = excluded.sale_price, tax_rate = "
          "excluded.tax_rate, "
          "stock_quantity = excluded.stock_quantity, min_stock_level = excluded.min_stock_level, "
          "is_favorite = excluded.is_favorite, is_active = excluded.is_active, synced = excluded.synced, "
          "updated_at = excluded.updated_at, tare_weight = excluded.tare_weight",
          id, branch, barcode, p.name, category, p.unit, p.purchase_price, p.sale_price,
          static_cast<std::int64_t>(p.tax_rate), p.stock_quantity, p.min_stock_level, p.is_favorite,
          p.is_active, ts, p.tare_weight));
  return id;
}

Status Database::delete_product(const std::string& id) {
  return run(conn_, "UPDATE products SET is_active = 0 WHERE id = ?", id);
}

Status Database::toggle_favorite(const std::string& id, bool is_favorite) {
  return run(conn_, "UPDATE products SET is_favorite = ? WHERE id = ?", is_favorite, id);
}

Status Database::update_product_stock(const std::string& id, double new_stock) {
  return run(conn_, "UPDATE products SET stock_quantity = ? WHERE id = ?", new_stock, id);
}

Result<std::vector<ProductCategory>> Database::get_categories() {
  return query<ProductCategory>(conn_, "SELECT id, name, icon, color FROM product_categories");
}

Result<std::string> Database::save_category(const ProductCategory& c) {
  return save_with_id(conn_,
                      "INSERT OR REPLACE INTO product_categories (id, name, icon, color) VALUES (?, ?, ?, ?)",
                      c.id, c.name, c.icon, c.color);
}

Status Database::delete_category(const std::string& id) {
  WriteTxn txn(conn_);
  TARNIK_TRY(txn.begin());
  TARNIK_TRY(run(conn_, "UPDATE products SET category_id = NULL WHERE category_id = ?", id));
  TARNIK_TRY(run(conn_, "DELETE FROM product_categories WHERE id = ?", id));
  return txn.commit();
}

}  // namespace tarnik::db
