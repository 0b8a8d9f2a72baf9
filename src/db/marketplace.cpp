// The marketplace credentials table: one row per platform, edited by the marketplace screen.
//
// api_secret is held sealed with the installation's secrets key (the settings key file beside
// the database file), bound to the column and the row's id; reads open it again, so the list
// answers exactly the text that was saved. A value without the prefix (written by hand or by an
// older version) is answered as it is. The clear text is never logged nor put in an error text.
#include <filesystem>

#include "app_settings/app_settings.h"
#include "db/database.h"
#include "db/row_reader.h"
#include "db/sqlite.h"
#include "util/ulid.h"

namespace tarnik::db {

namespace {

std::filesystem::path key_dir_of(sqlite3* conn) {
  const char* file = sqlite3_db_filename(conn, "main");
  if (file == nullptr || *file == '\0') return {};
  return std::filesystem::path(file).parent_path();
}

std::string api_secret_aad(const std::string& id) { return "marketplace_configs.api_secret:" + id; }

}  // namespace

Result<std::vector<MarketplaceConfig>> Database::get_marketplace_configs() {
  auto st = Stmt::prepare(
      conn_, "SELECT id, platform, api_key, api_secret, is_active, last_sync FROM marketplace_configs");
  if (!st) return std::move(st).take_error();
  auto rows = read_rows<MarketplaceConfig>(*st);
  if (!rows) return rows;
  std::optional<SecretBox> box;
  for (auto& c : *rows) {
    if (!c.api_secret || !is_sealed(*c.api_secret)) continue;
    if (!box) {
      auto opened = SecretBox::open(key_dir_of(conn_));
      if (!opened) return err("Şifre Çözme Hatası: " + opened.error());
      box.emplace(std::move(opened).value());
    }
    auto plain = box->unseal(*c.api_secret, api_secret_aad(c.id));
    if (!plain)
      return err("Şifre Çözme Hatası: " + c.id + " numaralı pazaryeri kaydının gizli anahtarı açılamadı.");
    c.api_secret = std::move(*plain);
  }
  return rows;
}

Status Database::save_marketplace_config(const MarketplaceConfig& c) {
  const std::string id = c.id.empty() ? util::new_ulid() : c.id;
  std::optional<std::string> sealed;
  if (c.api_secret) {
    const auto dir = key_dir_of(conn_);
    if (dir.empty()) return err("Gizli anahtar şifrelenemedi: veritabanı bir dosya değil");
    auto box = SecretBox::open_or_create(dir);
    if (!box) return err("Gizli anahtar şifrelenemedi: " + box.error());
    sealed = box->seal(*c.api_secret, api_secret_aad(id));
  }
  auto st = Stmt::prepare(
      conn_,
      "INSERT OR REPLACE INTO marketplace_configs (id, platform, api_key, api_secret, is_active, "
      "last_sync) VALUES (?, ?, ?, ?, ?, ?)");
  if (!st) return std::move(st).take_error();
  TARNIK_TRY(st->bind_all(id, c.platform, c.api_key, sealed, c.is_active, c.last_sync));
  return st->exec();
}

}  // namespace tarnik::db
