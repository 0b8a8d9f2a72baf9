// Service (repair) orders and the service categories of each business sector.
//
// device_info carries the device's own login password, so the column holds it sealed with the
// installation's secrets key (the settings key file beside the database file, see
// app_settings): "enc:v1:" + Base64(nonce || ciphertext), bound to the column and the order's
// id. Reads open it again, so the list answers exactly the text that was saved; a value without
// the prefix is answered as it is. The clear text is never logged nor put in an error text.
#include "app_settings/app_settings.h"
#include "db/database.h"
#include "db/sqlite.h"
#include "util/time.h"
#include "util/ulid.h"

namespace tarnik::db {

namespace {

std::string device_info_aad(const std::string& order_id) { return "service_orders.device_info:" + order_id; }

}  // namespace

Result<std::vector<ServiceOrder>> Database::get_service_orders() {
  TARNIK_TRY_ASSIGN(
      auto rows, query<ServiceOrder>(conn_,
                                     "SELECT id, branch_id, customer_id, category_id, device_info, "
                                     "issue_description, solution_notes, status, estimated_cost, final_cost, "
                                     "created_at, updated_at FROM service_orders ORDER BY created_at DESC"));
  for (auto& o : rows) {
    if (!is_sealed(o.device_info)) continue;
    TARNIK_TRY_ASSIGN(o.device_info,
                      open_sealed(o.device_info, device_info_aad(o.id),
                                  o.id + " numaralı servis kaydının cihaz bilgisi açılamadı."));
  }
  return rows;
}

Result<std::string> Database::save_service_order(const ServiceOrder& o) {
  const std::string id = o.id.empty() ? util::new_ulid() : o.id;
  const std::string branch = resolve_branch_id(o.branch_id);
  const std::string updated_at = util::utc_stamp();
  auto box = secret_box(true);
  if (!box) return err("Cihaz bilgisi şifrelenemedi: " + box.error());
  TARNIK_TRY(
      run(conn_,
          "INSERT OR REPLACE INTO service_orders (id, branch_id, customer_id, category_id, device_info, "
          "issue_description, solution_notes, status, estimated_cost, final_cost, created_at, "
          "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          id, branch, o.customer_id, o.category_id, (*box)->seal(o.device_info, device_info_aad(id)),
          o.issue_description, o.solution_notes, o.status, o.estimated_cost, o.final_cost, o.created_at,
          updated_at));
  return id;
}

Status Database::delete_service_order(const std::string& id) {
  return run(conn_, "DELETE FROM service_orders WHERE id = ?", id);
}

Result<std::vector<ServiceCategory>> Database::get_service_categories(const std::string& sector) {
  return query<ServiceCategory>(conn_, "SELECT id, name, sector FROM service_categories WHERE sector = ?",
                                sector);
}

// Stored exactly as sent: the caller makes the id, and an empty one is kept as it is.
Status Database::save_service_category(const ServiceCategory& c) {
  return run(conn_, "INSERT OR REPLACE INTO service_categories (id, name, sector) VALUES (?, ?, ?)", c.id,
             c.name, c.sector);
}

Status Database::delete_service_category(const std::string& id) {
  return run(conn_, "DELETE FROM service_categories WHERE id = ?", id);
}

}  // namespace tarnik::db
