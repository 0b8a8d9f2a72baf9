// The marketplace credentials table: one row per platform, edited by the marketplace screen.
//
// api_secret is held sealed with the installation's secrets key (the settings key file beside
// the database file), bound to the column and the row's id; reads open it again, so the list
// answers exactly the text that was saved. A value without the prefix (written by hand or by an
// older version) is answered as it is. The clear text is never logged nor put in an error text.
#include "app_settings/app_settings.h"
#include "db/database.h"
#include "db/sqlite.h"
#include "util/ulid.h"

namespace tarnik::db {

namespace {

std::string api_secret_aad(const std::string& id) { return "marketplace_configs.api_secret:" + id; }

}  // namespace

Result<std::vector<MarketplaceConfig>> Database::get_marketplace_configs() {
  TARNIK_TRY_ASSIGN(
      auto rows,
      query<MarketplaceConfig>(
          conn_, "SELECT id, platform, api_key, api_secret, is_active, last_sync FROM marketplace_configs"));
  for (auto& c : rows) {
    if (!c.api_secret || !is_sealed(*c.api_secret)) continue;
    TARNIK_TRY_ASSIGN(c.api_secret,
                      open_sealed(*c.api_secret, api_secret_aad(c.id),
                                  c.id + " numaralı pazaryeri kaydının gizli anahtarı açılamadı."));
  }
  return rows;
}

Status Database::save_marketplace_config(const MarketplaceConfig& c) {
  const std::string id = c.id.empty() ? util::new_ulid() : c.id;
  std::optional<std::string> sealed;
  if (c.api_secret) {
    auto box = secret_box(true);
    if (!box) return err("Gizli anahtar şifrelenemedi: " + box.error());
    sealed = (*box)->seal(*c.api_secret, api_secret_aad(id));
  }
  return run(conn_,
             "INSERT OR REPLACE INTO marketplace_configs (id, platform, api_key, api_secret, is_active, "
             "last_sync) VALUES (?, ?, ?, ?, ?, ?)",
             id, c.platform, c.api_key, sealed, c.is_active, c.last_sync);
}

}  // namespace tarnik::db
