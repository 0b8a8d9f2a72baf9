// Service (repair) orders and the service categories of each business sector.
//
// device_info carries the device's own login password, so the column holds it sealed with the
// installation's secrets key (the settings key file beside the database file, see
// app_settings): "enc:v1:" + Base64(nonce || ciphertext), bound to the column and the order's
// id. Reads open it again, so the list answers exactly the text that was saved; a value without
// the prefix is answered as it is. The clear text is never logged nor put in an error text.
#include <filesystem>

#include "app_settings/app_settings.h"
#include "db/database.h"
#include "db/row_reader.h"
#include "db/sqlite.h"
#include "util/time.h"
#include "util/ulid.h"

namespace tarnik::db {

namespace {

std::filesystem::path key_dir_of(sqlite3* conn) {
  const char* file = sqlite3_db_filename(conn, "main");
  if (file == nullptr || *file == '\0') return {};
  return std::filesystem::path(file).parent_path();
}

std::string device_info_aad(const std::string& order_id) { return "service_orders.device_info:" + order_id; }

}  // namespace

Result<std::vector<ServiceOrder>> Database::get_service_orders() {
  auto st = Stmt::prepare(conn_,
                          "SELECT id, branch_id, customer_id, category_id, device_info, issue_description, "
                          "solution_notes, status, estimated_cost, final_cost, created_at, updated_at FROM "
                          "service_orders ORDER BY created_at DESC");
  if (!st) return std::move(st).take_error();
  auto rows = read_rows<ServiceOrder>(*st);
  if (!rows) return rows;
  std::optional<SecretBox> box;
  for (auto& o : *rows) {
    if (!is_sealed(o.device_info)) continue;
    if (!box) {
      auto opened = SecretBox::open(key_dir_of(conn_));
      if (!opened) return err("Şifre Çözme Hatası: " + opened.error());
      box.emplace(std::move(opened).value());
    }
    auto plain = box->unseal(o.device_info, device_info_aad(o.id));
    if (!plain)
      return err("Şifre Çözme Hatası: " + o.id + " numaralı servis kaydının cihaz bilgisi açılamadı.");
    o.device_info = std::move(*plain);
  }
  return rows;
}

Result<std::string> Database::save_service_order(const ServiceOrder& o) {
  const std::string id = o.id.empty() ? util::new_ulid() : o.id;
  const std::string branch = resolve_branch_id(o.branch_id);
  const std::string updated_at = util::utc_stamp();

  const auto dir = key_dir_of(conn_);
  if (dir.empty()) return err("Cihaz bilgisi şifrelenemedi: veritabanı bir dosya değil");
  auto box = SecretBox::open_or_create(dir);
  if (!box) return err("Cihaz bilgisi şifrelenemedi: " + box.error());
  const std::string sealed = box->seal(o.device_info, device_info_aad(id));

  auto st = Stmt::prepare(
      conn_,
      "INSERT OR REPLACE INTO service_orders (id, branch_id, customer_id, category_id, device_info, "
      "issue_description, solution_notes, status, estimated_cost, final_cost, created_at, "
      "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind_all(id, branch, o.customer_id, o.category_id, sealed, o.issue_description,
                          o.solution_notes, o.status, o.estimated_cost, o.final_cost, o.created_at,
                          updated_at));
  TARNIK_TRY(st->exec());
  return id;
}

Status Database::delete_service_order(const std::string& id) {
  auto st = Stmt::prepare(conn_, "DELETE FROM service_orders WHERE id = ?");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind(1, id));
  return st->exec();
}

Result<std::vector<ServiceCategory>> Database::get_service_categories(const std::string& sector) {
  auto st = Stmt::prepare(conn_, "SELECT id, name, sector FROM service_categories WHERE sector = ?");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind(1, sector));
  return read_rows<ServiceCategory>(*st);
}

// Stored exactly as sent: the caller makes the id, and an empty one is kept as it is.
Status Database::save_service_category(const ServiceCategory& c) {
  auto st =
      Stmt::prepare(conn_, "INSERT OR REPLACE INTO service_categories (id, name, sector) VALUES (?, ?, ?)");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind_all(c.id, c.name, c.sector));
  return st->exec();
}

Status Database::delete_service_category(const std::string& id) {
  auto st = Stmt::prepare(conn_, "DELETE FROM service_categories WHERE id = ?");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind(1, id));
  return st->exec();
}

}  // namespace tarnik::db
