// The settings row: the one stored copy of AppSettings, key "app_config" of table settings.
//
// There is no cache: every reader fetches and reads the row again. A read never writes the
// row. Secret-bearing fields are sealed on the way in and opened on the way out with the key
// file that sits beside the database file (the application data folder).
#include "app_settings/app_settings.h"
#include "db/database.h"
#include "db/sqlite.h"

namespace tarnik::db {

Result<AppSettings> Database::get_app_settings() {
  TARNIK_TRY_ASSIGN(auto st, Stmt::prepare(conn_, "SELECT value FROM settings WHERE key = 'app_config'"));
  auto row = st.step();
  // No row, a NULL or non-text value, or a failing step: the built-in record, nothing written.
  // Every text goes through the reader, a number's text included (the column's text affinity
  // keeps a number written there as its text).
  if (!row || !*row || sqlite3_column_type(st.raw(), 0) != SQLITE_TEXT)
    return AppSettings::built_in_default();
  TARNIK_TRY_ASSIGN(AppSettings read, AppSettings::from_json(st.text_view(0, SQLITE_TEXT)));
  unseal_secrets(read, [this] { return secret_box(false); });
  read.ensure_organization_module();
  return read;
}

Status Database::save_app_settings(const AppSettings& settings) {
  AppSettings stored = settings;
  if (key_folder().empty()) return err("Gizli ayarlar şifrelenemedi: veritabanı bir dosya değil");
  TARNIK_TRY(seal_secrets(stored, [this] { return secret_box(true); }));
  const std::string text = stored.to_json();

  // Freed bytes of the replaced row are zeroed, so a value stored in the clear by an older
  // version does not linger in the file's free space.
  int secure_before = 0;
  if (auto q = Stmt::prepare(conn_, "PRAGMA secure_delete"); q && q->step().ok())
    secure_before = static_cast<int>(q->integer(0));
  (void)exec_batch(conn_, "PRAGMA secure_delete = 1");

  Status written = run(conn_, "INSERT OR REPLACE INTO settings (key, value) VALUES ('app_config', ?)", text);

  (void)exec_batch(conn_, secure_before == 1   ? "PRAGMA secure_delete = 1"
                          : secure_before == 2 ? "PRAGMA secure_delete = FAST"
                                               : "PRAGMA secure_delete = 0");
  if (!written) return written;
  // Old page images (an earlier clear value among them) leave the write-ahead log now rather
  // than at some later checkpoint. A failure here changes nothing that was saved.
  truncate_wal();
  return {};
}

}  // namespace tarnik::db
