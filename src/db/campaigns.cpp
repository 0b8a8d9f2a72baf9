// Campaigns: records only; no sale or price reads them.
#include "db/database.h"
#include "db/sqlite.h"
#include "util/ulid.h"

namespace tarnik::db {

// Reads, saves and deletes campaign rows with single statements, returning inactive campaigns
// along with active ones.
Result<std::vector<Campaign>> Database::get_campaigns() {
  return query<Campaign>(
      conn_, "SELECT id, title, description, kind, value, start_date, end_date, is_active FROM campaigns");
}

Status Database::save_campaign(const Campaign& c) {
  // An empty id gets a new ULID, which is not reported back; a known id has its whole row
  // replaced, so callers must send every field.
  return run(conn_,
             "INSERT OR REPLACE INTO campaigns (id, title, description, kind, value, start_date, end_date, "
             "is_active) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
             c.id.empty() ? util::new_ulid() : c.id, c.title, c.description, c.kind, c.value, c.start_date,
             c.end_date, c.is_active);
}

Status Database::delete_campaign(const std::string& id) {
  return run(conn_, "DELETE FROM campaigns WHERE id = ?", id);
}

}  // namespace tarnik::db
