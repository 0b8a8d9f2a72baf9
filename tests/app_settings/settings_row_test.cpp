// The settings row on a real store file: the built-in record, save and read back, the
// organization rule, and secrets that never reach the file in the clear.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "settings_fixture.h"

namespace tarnik::test {
namespace {

// Searches the raw bytes of the whole file, so a needle in a free page or a stale log frame is
// found as well as one in live data. A missing file counts as not containing the needle, so a
// check on the -wal file holds whether or not the log exists at that moment.
bool file_contains(const std::filesystem::path& p, const std::string& needle) {
  if (!std::filesystem::exists(p)) return false;
  return read_file(p).find(needle) != std::string::npos;
}

// A record with a distinct value in each of the ten secret-bearing fields.
AppSettings record_with_secrets() {
  // Starts from the built-in record so that only the secret fields and the one backup job differ
  // from a known state. The values are distinct, so a field that came back with another field's
  // value would break the equality checks after a read.
  AppSettings s = AppSettings::built_in_default();
  s.netgsm_password = "SECRET-netgsm-1";
  s.smtp_password = "SECRET-smtp-2";
  s.recovery_token = "SECRET-recov-3";
  s.marketplace_trendyol_secret = "SECRET-trendyol-4";
  s.marketplace_hepsiburada_secret = "SECRET-hb-5";
  s.marketplace_n11_secret = "SECRET-n11-6";
  s.gdrive_refresh_token = "SECRET-gdrive-7";
  BackupConfig job;
  job.id = "j";
  job.target = "FTP";
  job.frequency = "DAILY";
  job.hour = 2;
  job.ftp_host = "ftp.example";
  job.ftp_pass = "SECRET-ftp-8";
  job.cloud_token = "SECRET-cloud-9";
  job.cloud_refresh_token = "SECRET-refresh-10";
  job.is_active = true;
  s.backup_configs = {job};
  return s;
}

// Must hold the same ten texts as record_with_secrets(). A secret added there but not here would
// never be searched for in the row, the files or the log output.
const std::vector<std::string> kSecretValues = {
    "SECRET-netgsm-1", "SECRET-smtp-2",   "SECRET-recov-3", "SECRET-trendyol-4", "SECRET-hb-5",
    "SECRET-n11-6",    "SECRET-gdrive-7", "SECRET-ftp-8",   "SECRET-cloud-9",    "SECRET-refresh-10"};

// The second pass shows that the first read left nothing behind that changes the answer, and the
// row count shows that the built-in record is returned without being stored.
TEST(SettingsRow, without_a_row_every_read_answers_the_built_in_record_and_writes_nothing) {
  Store st;
  for (int i = 0; i < 2; ++i) {
    auto r = st.db().get_app_settings();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, AppSettings::built_in_default());
  }
  EXPECT_EQ(st.row_count(), 0);
}

TEST(SettingsRow, unusable_row_values_answer_the_built_in_record) {
  Store st;
  // The row exists here but carries no text, which has to answer like no row at all rather than
  // fail as the numbers in the next test do.
  st.exec("INSERT INTO settings (key, value) VALUES ('app_config', NULL)");
  auto r = st.db().get_app_settings();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, AppSettings::built_in_default());
  // TEXT affinity turns numbers into text but leaves a blob literal a blob. The read therefore
  // meets a value that is neither text nor NULL, and it must not hand those bytes to the JSON
  // reader.
  st.exec("UPDATE settings SET value = X'7B7D' WHERE key = 'app_config'");
  r = st.db().get_app_settings();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, AppSettings::built_in_default());
}

// A number written into the row is kept as its text under the column's text affinity, and a
// text always goes through the reader.
TEST(SettingsRow, a_number_in_the_row_fails_with_the_reader_text) {
  struct Case {
    const char* value;
    const char* error;
  };
  // The first member is SQL source spliced into the UPDATE, not the stored text. The column in
  // each error is where the number ends: 5 ends at column 1, -7 at 2, 2.5 at 3, and the quoted '
  // 5' at 2 because the leading blank counts.
  const Case cases[] = {
      {"5", "invalid type: integer `5`, expected struct AppSettings at line 1 column 1"},
      {"-7", "invalid type: integer `-7`, expected struct AppSettings at line 1 column 2"},
      {"2.5", "invalid type: floating point `2.5`, expected struct AppSettings at line 1 column 3"},
      {"CAST(7 AS TEXT)", "invalid type: integer `7`, expected struct AppSettings at line 1 column 1"},
      {"' 5'", "invalid type: integer `5`, expected struct AppSettings at line 1 column 2"},
  };
  Store st;
  // An UPDATE changes nothing when no row matches, so the row has to be there before the loop. The
  // count at the end confirms that the cases all worked on this one row.
  st.exec("INSERT INTO settings (key, value) VALUES ('app_config', NULL)");
  for (const Case& c : cases) {
    st.exec((std::string("UPDATE settings SET value = ") + c.value + " WHERE key = 'app_config'").c_str());
    auto r = st.db().get_app_settings();
    ASSERT_FALSE(r) << c.value;
    EXPECT_EQ(r.error(), c.error) << c.value;
  }
  EXPECT_EQ(st.row_count(), 1);
}

TEST(SettingsRow, a_missing_table_fails_with_the_engine_text) {
  Store st;
  // Opening the store creates the table, so it can only be dropped afterwards. Unlike a missing
  // row, a missing table is an error, and SQLite's message is passed on without a prefix.
  st.exec("DROP TABLE settings");
  auto r = st.db().get_app_settings();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no such table: settings");
}

TEST(SettingsRow, an_unreadable_row_fails_every_read_with_the_reader_text_until_a_save) {
  Store st;
  st.exec("INSERT INTO settings (key, value) VALUES ('app_config', 5)");
  // Reading twice shows that a failed read neither repairs nor removes the row. Only the save
  // below clears the error, which also means that a save must not depend on the old row being
  // readable.
  for (int i = 0; i < 2; ++i) {
    auto r = st.db().get_app_settings();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "invalid type: integer `5`, expected struct AppSettings at line 1 column 1");
  }
  ASSERT_TRUE(st.db().save_app_settings(AppSettings::built_in_default()));
  EXPECT_TRUE(st.db().get_app_settings());
}

TEST(SettingsRow, a_save_reads_back_and_replaces_the_one_row) {
  Store st;
  AppSettings s = record_with_secrets();
  s.company_name = "İlk";
  ASSERT_TRUE(st.db().save_app_settings(s));
  // The second save differs in one field, so the comparison below can tell the newer record from
  // the older one, while the count shows that it replaced the row instead of adding another.
  s.company_name = "İkinci";
  ASSERT_TRUE(st.db().save_app_settings(s));
  EXPECT_EQ(st.row_count(), 1);
  auto r = st.db().get_app_settings();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, s);
}

TEST(SettingsRow, the_read_appends_organization_but_the_row_keeps_the_list_as_saved) {
  Store st;
  AppSettings s = AppSettings::built_in_default();
  s.enabled_modules = {"pos", "stock"};
  ASSERT_TRUE(st.db().save_app_settings(s));
  auto r = st.db().get_app_settings();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->enabled_modules, (std::vector<std::string>{"pos", "stock", "organization"}));
  // row() reads the stored text directly and so bypasses the step that appends the module. The
  // closing bracket right after "stock" is part of the pattern, so a third entry in the stored
  // list would make the search fail.
  EXPECT_NE(st.row()->find(R"("enabled_modules":["pos","stock"])"), std::string::npos);
}

TEST(SettingsSecrets, no_secret_reaches_the_database_file_or_its_log_and_all_read_back) {
  Store st;
  const AppSettings s = record_with_secrets();
  ASSERT_TRUE(st.db().save_app_settings(s));

  const std::string row = *st.row();
  for (const auto& v : kSecretValues) EXPECT_EQ(row.find(v), std::string::npos) << v;
  // The searches above would also pass if the fields had simply been dropped. These lines prove
  // that the values are present in sealed form, under the enc:v1: prefix, while the host stays
  // readable.
  EXPECT_NE(row.find(R"("smtp_password":"enc:v1:)"), std::string::npos);
  EXPECT_NE(row.find(R"("ftp_pass":"enc:v1:)"), std::string::npos);
  EXPECT_NE(row.find(R"("ftp_host":"ftp.example")"), std::string::npos);  // not a secret

  // Bytes on disk: the log before a checkpoint, the file after it.
  for (const auto& v : kSecretValues) EXPECT_FALSE(file_contains(st.dir() / "tarnik.db-wal", v)) << v;
  // In WAL mode committed pages stay in the log until a checkpoint copies them into the database
  // file. Searching that file before this step could miss the new row. TRUNCATE also cuts the log
  // to zero length when it completes.
  st.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  for (const auto& v : kSecretValues) {
    EXPECT_FALSE(file_contains(st.file(), v)) << v;
    EXPECT_FALSE(file_contains(st.dir() / "tarnik.db-wal", v)) << v;
  }

  auto r = st.db().get_app_settings();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, s);
}

TEST(SettingsSecrets, the_key_file_is_private_and_made_once) {
  Store st;
  ASSERT_TRUE(st.db().save_app_settings(record_with_secrets()));
  const auto key = st.dir() / "settings.key";
  struct stat info {};
  ASSERT_EQ(::stat(key.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);
  const std::string first = read_file(key);
  ASSERT_TRUE(st.db().save_app_settings(record_with_secrets()));
  // The second save has to reuse the key. A new one would leave every value sealed under the first
  // unreadable.
  EXPECT_EQ(read_file(key), first);
  // Nothing but the key itself is left behind.
  for (const auto& e : std::filesystem::directory_iterator(st.dir())) {
    EXPECT_EQ(e.path().filename().string().find("settings.key.tmp"), std::string::npos);
  }
}

TEST(SettingsSecrets, a_record_without_secrets_needs_no_key) {
  Store st;
  ASSERT_TRUE(st.db().save_app_settings(AppSettings::built_in_default()));
  // The key file is made when there is first something to seal, not when the store is opened or a
  // record is saved.
  EXPECT_FALSE(std::filesystem::exists(st.dir() / "settings.key"));
}

TEST(SettingsSecrets, a_plain_row_of_an_older_version_reads_and_is_sealed_at_the_next_save) {
  Store st;
  const std::string plain = minimal_with(
      R"("smtp_password":"SECRET-legacy-smtp","backup_configs":[{"id":"a","target":"FTP","frequency":"DAILY",)"
      R"("hour":2,"is_active":true,"ftp_pass":"SECRET-legacy-ftp"}])");
  // put_row() writes past the sealing done by save_app_settings(), so both passwords lie in the
  // row as clear text without the enc:v1: prefix. The read has to pass such values through
  // unchanged.
  st.put_row(plain);
  auto r = st.db().get_app_settings();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->smtp_password, "SECRET-legacy-smtp");
  EXPECT_EQ(r->backup_configs.at(0).ftp_pass, "SECRET-legacy-ftp");

  ASSERT_TRUE(st.db().save_app_settings(*r));
  EXPECT_EQ(st.row()->find("SECRET-legacy"), std::string::npos);
  // The replaced clear row does not linger in the file's free space or its log.
  EXPECT_FALSE(file_contains(st.file(), "SECRET-legacy"));
  // No checkpoint is run here, unlike in the test above, so the save itself must have removed the
  // old text from both files.
  EXPECT_FALSE(file_contains(st.dir() / "tarnik.db-wal", "SECRET-legacy"));
  auto again = st.db().get_app_settings();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->smtp_password, "SECRET-legacy-smtp");
}

TEST(SettingsSecrets, with_another_key_the_sealed_fields_read_as_none_and_the_rest_stays) {
  Store st;
  AppSettings s = record_with_secrets();
  s.company_name = "Kalan";
  ASSERT_TRUE(st.db().save_app_settings(s));
  const auto key = st.dir() / "settings.key";
  std::filesystem::remove(key);
  {
    // The key is read once per open store: the one in use keeps opening its fields.
    auto r = st.db().get_app_settings();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->smtp_password, s.smtp_password);
  }
  // Reopening drops the key held in memory. With the file gone the sealed fields can no longer be
  // opened, yet the read still succeeds and keeps the company name.
  st.reopen();
  {
    auto r = st.db().get_app_settings();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->smtp_password, std::nullopt);
    EXPECT_EQ(r->company_name, "Kalan");
  }
  // The temporary stream closes at the end of this statement, so all 32 bytes are on disk before
  // the reopen reads them. The length matches a real key, so the file is accepted and the failure
  // comes from decrypting with it.
  std::ofstream(key, std::ios::binary) << std::string(32, 'k');
  st.reopen();
  testing::internal::CaptureStderr();
  auto r = st.db().get_app_settings();
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r) << r.error();
  AppSettings expected = s;
  // Each entry points at an optional inside expected, so resetting it clears the field itself,
  // including those of the backup job. Comparing whole records then proves that nothing but the
  // secrets was lost.
  for (auto& f : secret_fields(expected)) f.value->reset();
  EXPECT_EQ(*r, expected);
  EXPECT_NE(log.find("[Settings] smtp_password could not be decrypted"), std::string::npos) << log;
  EXPECT_NE(log.find("[Settings] backup_configs[0].ftp_pass could not be decrypted"), std::string::npos)
      << log;
  for (const auto& v : kSecretValues) EXPECT_EQ(log.find(v), std::string::npos);
}

TEST(SettingsSecrets, a_sealed_value_opens_only_in_its_own_field) {
  Store st;
  ASSERT_TRUE(st.db().save_app_settings(record_with_secrets()));
  auto box = SecretBox::open(st.dir());
  ASSERT_TRUE(box) << box.error();
  // Move the sealed smtp password into the netgsm field: it must not open there.
  std::string row = *st.row();
  // Cuts a field's text out of the row. The match starts at the key's opening quote, and the 4
  // covers the two quotes around the key, the colon and the value's opening quote: for
  // smtp_password, 13 + 4 = 17 characters on. The key must be present with a string value that
  // contains no quote.
  auto sealed = [&](const std::string& key) {
    auto at = row.find("\"" + key + "\":\"") + key.size() + 4;
    return row.substr(at, row.find('"', at) - at);
  };
  const std::string smtp = sealed("smtp_password");
  EXPECT_EQ(box->unseal(smtp, "smtp_password"), "SECRET-smtp-2");
  EXPECT_EQ(box->unseal(smtp, "netgsm_password"), std::nullopt);
  std::string tampered = smtp;
  // Swapping to B when the character is already A guarantees that the text really changes,
  // whatever was sealed.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_EQ(box->unseal(tampered, "smtp_password"), std::nullopt);
  EXPECT_NE(box->seal("x", "smtp_password"), box->seal("x", "smtp_password"));  // fresh nonce
}

TEST(SettingsSecrets, without_a_usable_key_a_record_with_secrets_is_not_saved) {
  Store st;
  AppSettings first = AppSettings::built_in_default();
  first.company_name = "Önceki";
  ASSERT_TRUE(st.db().save_app_settings(first));
  // This works only because the first save held no secret and so left the path free. A directory
  // there can be neither read as a key nor replaced by a new key file.
  std::filesystem::create_directory(st.dir() / "settings.key");  // not a key file
  Status saved = st.db().save_app_settings(record_with_secrets());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Gizli ayarlar şifrelenemedi: " + (st.dir() / "settings.key").string() +
                               ": geçerli bir anahtar dosyası değil");
  auto r = st.db().get_app_settings();
  ASSERT_TRUE(r);
  // Sealing has to fail before the row is touched, so the earlier record is still the one that
  // reads back.
  EXPECT_EQ(r->company_name, "Önceki");
  for (const auto& v : kSecretValues) EXPECT_FALSE(file_contains(st.file(), v)) << v;
}

TEST(SettingsSecrets, a_plain_value_that_looks_sealed_survives_a_round_trip) {
  Store st;
  AppSettings s = AppSettings::built_in_default();
  // A save must not take the prefix as a sign that the value is already sealed. Stored as it
  // stands, this text would fail to decrypt on the next read and the password would be lost.
  s.smtp_password = "enc:v1:not-really";
  s.recovery_token = "";
  ASSERT_TRUE(st.db().save_app_settings(s));
  auto r = st.db().get_app_settings();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->smtp_password, "enc:v1:not-really");
  EXPECT_EQ(r->recovery_token, "");
}

}  // namespace
}  // namespace tarnik::test
