// The back-up engine: the consistent copy and the FTP upload against a real server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <regex>
#include <thread>

#include "backup/fakes.h"

namespace tarnik::test {
namespace {

// Gives the first column of the first row, or -1 if the file cannot be opened or the query fails,
// so an error is not mistaken for a count of 0. With immutable=1 SQLite takes no locks and makes
// no side files, so looking at a copy does not change the folder listing the tests compare.
long count_rows(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  std::string uri = "file:" + file.string() + "?mode=ro&immutable=1";
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and it has to be closed as well.
    sqlite3_close(db);
    return -1;
  }
  sqlite3_stmt* st = nullptr;
  long n = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int64(st, 0);
  // The statement goes before the connection: sqlite3_close refuses to close while a statement is
  // open. Finalizing a null statement does nothing, so a failed prepare needs no branch of its
  // own.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

// Returns the first row of SQLite's own check: "ok" for a sound file, otherwise the first problem
// found. The text stays empty if the check yields no row, which a comparison with "ok" also
// rejects. It is copied into a string because SQLite's pointer ends with the statement.
std::string integrity(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  std::string uri = "file:" + file.string() + "?mode=ro&immutable=1";
  sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  sqlite3_stmt* st = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

TEST(BackupCopy, a_copy_taken_while_the_store_is_written_holds_every_committed_row_and_passes_the_check) {
  Store store;
  store.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
  // Each insert commits by itself, so 500 rows are certain before the copy begins. At 400 hex
  // digits a row they come to about 200 KB, which gives the copy some work while the writer runs.
  for (int i = 0; i < 500; ++i) store.exec("INSERT INTO t (v) VALUES (hex(randomblob(200)))");
  const std::filesystem::path dir = store.dir();
  auto db = handle_of(store);

  std::atomic<bool> stop{false};
  std::thread writer([&] {
    while (!stop) {
      // The guard lives for one insert, so the lock is freed between rows and others can get at
      // the store.
      auto g = db->lock();
      sqlite3_exec((*g)->conn(), "INSERT INTO t (v) VALUES (hex(randomblob(200)))", nullptr, nullptr,
                   nullptr);
    }
  });
  BackupConfig job = job_with("a", "LOCAL");
  auto r =
      backup::perform_backup(dir, job, AppSettings::built_in_default(), services_at("http://127.0.0.1:9"));
  // The writer is stopped and joined before the first assertion, because a fatal assertion returns
  // from the test, and destroying a thread that is still joinable terminates the program.
  stop = true;
  writer.join();
  ASSERT_TRUE(r) << r.error();

  const std::filesystem::path copy = *r;
  EXPECT_EQ(copy.parent_path(), dir / "backups");
  EXPECT_TRUE(std::regex_match(copy.filename().string(), std::regex(R"(tarnik_backup_\d{8}_\d{6}\.db)")))
      << copy.filename();
  EXPECT_EQ(integrity(copy), "ok");
  // At least 500, not exactly: rows the writer committed before or during the copy may be in it
  // too.
  EXPECT_GE(count_rows(copy, "SELECT count(*) FROM t"), 500);
  // A self-contained file: nothing but the copy in the folder, and not in WAL mode.
  EXPECT_EQ(copies_in(dir).size(), 1u);
  EXPECT_EQ(count_rows(copy, "SELECT count(*) FROM pragma_journal_mode WHERE journal_mode = 'wal'"), 0);
}

TEST(BackupCopy, two_copies_in_the_same_second_get_distinct_names_and_a_missing_store_creates_nothing) {
  Store store;
  store.exec("CREATE TABLE t (x)");
  store.exec("INSERT INTO t VALUES (1)");
  // One time is used for both copies, so the clash of names is certain and does not depend on how
  // fast the test runs. If the first is tarnik_backup_20261216_033437.db, the second must be
  // tarnik_backup_20261216_033437_2.db.
  auto now = std::chrono::system_clock::now();
  auto a = backup::copy_database(store.dir(), now);
  store.exec("INSERT INTO t VALUES (2)");
  auto b = backup::copy_database(store.dir(), now);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(b->filename().string(), a->stem().string() + "_2.db");
  // The counts 1 and 2 show that the second copy was read afresh from the store and left the first
  // untouched.
  EXPECT_EQ(count_rows(*a, "SELECT count(*) FROM t"), 1);
  EXPECT_EQ(count_rows(*b, "SELECT count(*) FROM t"), 2);

  TempDir empty;
  BackupConfig job = job_with("a", "LOCAL");
  auto r = backup::perform_backup(empty.path(), job, AppSettings::built_in_default(),
                                  services_at("http://127.0.0.1:9"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Veritabanı dosyası bulunamadı.");
  // A missing store is noticed before the backups folder is made, so a failed run leaves no empty
  // folder.
  EXPECT_FALSE(std::filesystem::exists(empty.path() / "backups"));
}

TEST(BackupTargets, only_the_exact_targets_upload_and_missing_ftp_details_keep_the_copy) {
  Store store;
  const auto svc = services_at("http://127.0.0.1:" + std::to_string(closed_port()));
  // A host of nullopt means the detail was never given; an empty string counts as given and is
  // tried in the next test. Targets in lower case, or empty, succeed as plain local copies.
  struct Case {
    std::string target;
    std::optional<std::string> host;
    std::string expect_error;  // "" = success
  } cases[] = {
      {"LOCAL", std::nullopt, ""},
      {"ftp", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"gdrive", std::nullopt, ""},
      {"FTP", std::nullopt, "FTP bilgileri eksik."},
      {"GDRIVE", std::nullopt,
       "Google Drive oturumu açık değil veya yetki süresi dolmuş. Lütfen Ayarlar kısmından 'Hesabı Bağla' "
       "butonuna basın."},
  };
  std::size_t copies = 0;
  for (const auto& c : cases) {
    BackupConfig job = job_with("j", c.target);
    // For the "FTP" case the host is the one detail missing, as user and password are set below,
    // and that alone is enough for the error.
    job.ftp_host = c.host;
    job.ftp_user = "kasa";
    job.ftp_pass = "s3cr3t";
    auto r = backup::perform_backup(store.dir(), job, AppSettings::built_in_default(), svc);
    // Counted before the result is looked at: the copy is made first and stays in the folder when
    // the upload part fails, so the failing cases add a file as well.
    ++copies;
    if (c.expect_error.empty()) {
      EXPECT_TRUE(r) << c.target << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.target;
      EXPECT_EQ(r.error(), c.expect_error);
    }
    EXPECT_EQ(copies_in(store.dir()).size(), copies) << c.target;
  }
}

TEST(BackupFtp, an_empty_host_fails_at_the_connection_and_a_closed_server_is_a_connection_error) {
  Store store;
  BackupConfig job = job_with("j", "FTP");
  job.ftp_host = "";
  job.ftp_user = "kasa";
  job.ftp_pass = "s3cr3t";
  auto r = backup::perform_backup(store.dir(), job, AppSettings::built_in_default(),
                                  services_at("http://127.0.0.1:9"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("FTP Bağlantı Hatası: ", 0), 0u) << r.error();

  job.ftp_host = "127.0.0.1";
  auto copy = backup::copy_database(store.dir(), std::chrono::system_clock::now());
  ASSERT_TRUE(copy);
  // perform_backup dials port 21, so the refused connection is provoked through the function that
  // takes a port, with a copy made beforehand.
  auto st = backup::ftp_upload_to_port("127.0.0.1", std::to_string(closed_port()), "kasa", "s3cr3t", *copy);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "FTP Bağlantı Hatası: Connection refused");
}

// Without EPSV the upload goes by PASV to the control connection's peer, whatever address the
// reply names (the PASV-only server names 127.0.0.99, where nothing listens). The back-up dials
// port 21, so each server listens on a loopback address of this test's own.
TEST(BackupFtp, the_uploaded_file_equals_the_copy_byte_for_byte_by_epsv_and_by_pasv) {
  Store store;
  // CR LF pairs in the data: an ASCII-mode transfer would change them.
  store.exec("CREATE TABLE t (v BLOB)");
  // The first row mixes CR LF pairs with single LF, NUL and FF bytes. In the second,
  // hex(zeroblob(3000)) gives 3000 pairs "00", and each becomes CR LF: 6000 bytes in which a text
  // transfer would show at once.
  store.exec(
      "INSERT INTO t VALUES (x'0d0a0d0a0a0d00ff'), (replace(hex(zeroblob(3000)), '00', char(13, 10)))");
  // The expected command log pins the order of the session. In the second case the server answers
  // EPSV with 502, so EPSV still appears before PASV takes over.
  struct Case {
    int slot;
    bool pasv_only;
    std::string commands;
  } cases[] = {
      {0, false, "USER\nPASS\nPWD\nEPSV\nTYPE\nSTOR\nQUIT\n"},
      {1, true, "USER\nPASS\nPWD\nEPSV\nPASV\nTYPE\nSTOR\nQUIT\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pasv_only ? "PASV" : "EPSV");
    // A new folder for each turn: the server appends to its command log beside the root, so a
    // shared folder would mix the two sessions.
    TempDir ftp;
    FtpServer server(own_loopback(c.slot), ftp.path() / "root", "elradfmw", c.pasv_only);
    ASSERT_TRUE(server.ready()) << server.failure();

    BackupConfig job = job_with("j", "FTP");
    job.ftp_host = server.host();
    job.ftp_user = "kasa";
    job.ftp_pass = "s3cr3t";
    auto r = backup::perform_backup(store.dir(), job, AppSettings::built_in_default(),
                                    services_at("http://127.0.0.1:9"));
    ASSERT_TRUE(r) << r.error();
    const std::filesystem::path copy = *r;
    const auto stored = ftp.path() / "root" / copy.filename();
    ASSERT_TRUE(std::filesystem::exists(stored));
    EXPECT_EQ(read_file(stored), read_file(copy));
    EXPECT_EQ(server.commands(), c.commands);
  }
}

TEST(BackupFtp, a_wrong_password_a_refused_store_and_a_line_break_in_the_user_are_reported) {
  Store store;
  TempDir ftp;
  FtpServer server(own_loopback(0), ftp.path() / "root");
  ASSERT_TRUE(server.ready()) << server.failure();
  // The permissions "elr" allow changing folder, listing and reading but not storing, so login
  // succeeds and STOR is what gets the 550.
  FtpServer read_only(own_loopback(1), ftp.path() / "ro", "elr");
  ASSERT_TRUE(read_only.ready()) << read_only.failure();

  BackupConfig job = job_with("j", "FTP");
  job.ftp_host = server.host();
  job.ftp_user = "kasa";
  job.ftp_pass = "wrong";
  const auto settings = AppSettings::built_in_default();
  const auto svc = services_at("http://127.0.0.1:9");
  auto r = backup::perform_backup(store.dir(), job, settings, svc);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("FTP Giriş Hatası: 530", 0), 0u) << r.error();
  // The message quotes the server's reply, but the password must not appear in it.
  EXPECT_EQ(r.error().find("wrong"), std::string::npos);

  job.ftp_pass = "s3cr3t";
  // CR LF ends a command on an FTP control connection, so sent as it stands this name would become
  // USER kasa followed by a separate DELE x. It has to be refused before USER is sent, which the
  // unchanged command log confirms.
  job.ftp_user = "kasa\r\nDELE x";
  r = backup::perform_backup(store.dir(), job, settings, svc);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("FTP Giriş Hatası: ", 0), 0u) << r.error();
  EXPECT_EQ(server.commands(), "USER\nPASS\n");  // only the first attempt reached the server

  job.ftp_user = "kasa";
  job.ftp_host = read_only.host();
  r = backup::perform_backup(store.dir(), job, settings, svc);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("FTP Yükleme Hatası: 550", 0), 0u) << r.error();
  // Three attempts failed at different stages, and each one kept its local copy.
  EXPECT_EQ(copies_in(store.dir()).size(), 3u);
}

// Hidden files are included, as the directory iterator skips just "." and "..", so temporary
// copies show up here. The order is that of copies_in, sorted.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& p : copies_in(dir)) out.push_back(p.filename().string());
  return out;
}

void touch(const std::filesystem::path& p) { std::ofstream(p) << "x"; }

// What killed back-ups leave is removed by the next copy (and by the start-up clean-up): every
// hidden temporary copy no running back-up holds, with its -journal/-wal/-shm; a copy that a
// running back-up holds stays, and so does every other file.
TEST(BackupCopy, the_next_copy_removes_the_leftovers_of_killed_back_ups_and_only_those) {
  Store store;
  store.exec("CREATE TABLE t (x)");
  const std::filesystem::path folder = store.dir() / "backups";
  std::filesystem::create_directories(folder);
  struct Case {
    std::string name;
    bool stays;
  } cases[] = {
      {".tarnik_backup_20261216_033437.db.tmp-0123456789abcdef", false},
      {".tarnik_backup_20261216_033437.db.tmp-0123456789abcdef-journal", false},
      {".tarnik_backup_20261216_033438.db.tmp-00000000aaaaaaaa-wal", false},  // its copy went
      {".tarnik_backup_20261216_033438.db.tmp-00000000aaaaaaaa-shm", false},
      {".tarnik_backup_20261216_033439.db.tmp-ffffffffffffffff", true},  // held below
      {".tarnik_backup_20261216_033439.db.tmp-ffffffffffffffff-journal", true},
      {"tarnik_backup_20261216_033437.db", true},
      {".tarnik_backup_20261216_033437.db", true},
      {"notes.db.tmp-1", true},
  };
  for (const auto& c : cases) touch(folder / c.name);
  // Index 4 is the ffffffffffffffff copy marked as held; keep the index in step when rows are
  // added or moved.
  const std::string held = (folder / cases[4].name).string();
  const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // flock belongs to the open file description, not the process, so this lock also conflicts with
  // a descriptor that the copy opens in this same process. That lets the test play the part of
  // another running back-up. LOCK_NB makes it fail at once instead of waiting.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

  auto made = backup::copy_database(store.dir(), std::chrono::system_clock::now());
  ASSERT_TRUE(made) << made.error();
  std::vector<std::string> expected = {made->filename().string()};
  for (const auto& c : cases)
    if (c.stays) expected.push_back(c.name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(store.dir()), expected);

  // Once no back-up holds it, the start-up clean-up takes it too.
  ::close(fd);
  // Closing the descriptor has released the lock, so now the held copy and its -journal must both
  // go. The pattern ".db.tmp-ff" matches just those two names; "notes.db.tmp-1" remains expected.
  backup::remove_backup_leftovers(store.dir());
  expected.erase(
      std::remove_if(expected.begin(), expected.end(),
                     [&](const std::string& n) { return n.find(".db.tmp-ff") != std::string::npos; }),
      expected.end());
  EXPECT_EQ(names_in(store.dir()), expected);
}

// A back-up process killed in the middle of its copy leaves its temporary copy; the next back-up
// removes it. The copy is held up on purpose: the store is locked exclusively, so the copy waits
// with its temporary file made.
TEST(BackupCopy, a_back_up_killed_mid_copy_leaves_nothing_after_the_next_one) {
  TempDir dir;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "tarnik.db").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE t (x); INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  sqlite3* blocker = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "tarnik.db").c_str(), &blocker), SQLITE_OK);
  // EXCLUSIVE takes the lock at once instead of at the first write. The new database is in
  // SQLite's default rollback-journal mode, where this lock keeps readers out too; in WAL mode the
  // child could read on and finish its copy.
  ASSERT_EQ(sqlite3_exec(blocker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit if the copy ever returns, so it does not run the parent's
  // destructors, which would clear the shared temporary folder, nor the rest of the test run.
  if (child == 0) {
    (void)backup::copy_database(dir.path(), std::chrono::system_clock::now());
    ::_exit(0);
  }
  auto leftovers = [&] {
    std::vector<std::string> out;
    for (const auto& n : names_in(dir.path()))
      if (n.starts_with(".tarnik_backup_")) out.push_back(n);
    return out;
  };
  // Killing the child before its temporary file exists would leave nothing to clean up. The
  // outcome is only stored here and asserted after the child is reaped and the lock is gone, so a
  // failure leaves neither a process nor an open transaction behind.
  const bool started = eventually([&] { return !leftovers().empty(); });
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Without this the next copy would wait on the same lock as the child did.
  sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(blocker);
  ASSERT_TRUE(started) << "the child's copy never began";
  // Proves that the child died by the signal in mid-copy and did not reach its normal exit.
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_FALSE(leftovers().empty());

  auto made = backup::copy_database(dir.path(), std::chrono::system_clock::now());
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{made->filename().string()});
  EXPECT_EQ(count_rows(*made, "SELECT count(*) FROM t"), 1);
  // Made for the user alone.
  EXPECT_EQ(std::filesystem::status(*made).permissions(), std::filesystem::perms(0600));
}

// The copies hold what the store holds: the folder a copy creates is the user's alone, and at
// start the folder and the copies an older version left open to others are tightened.
TEST(BackupCopy, the_folder_and_the_copies_are_the_users_alone) {
  namespace fs = std::filesystem;
  {
    Store store;
    store.exec("CREATE TABLE t (x)");
    auto made = backup::copy_database(store.dir(), std::chrono::system_clock::now());
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(fs::status(store.dir() / "backups").permissions(), fs::perms(0700));
    EXPECT_EQ(fs::status(*made).permissions(), fs::perms(0600));
  }
  // Tightening drops the rights of group and others and adds none: 0644, 0640 and 0666 all end as
  // 0600, while a read-only 0400 stays 0400 and does not gain owner write.
  struct Case {
    const char* name;
    unsigned mode, after;
  };
  const Case cases[] = {
      {"tarnik_backup_20240101_020000.db", 0644, 0600}, {"tarnik_backup_20240102_020000.db", 0640, 0600},
      {"tarnik_backup_20240103_020000.db", 0666, 0600}, {"tarnik_backup_20240104_020000.db", 0600, 0600},
      {"tarnik_backup_20240105_020000.db", 0400, 0400},
  };
  TempDir dir;
  const fs::path folder = dir.path() / "backups";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms(0755));
  for (const auto& c : cases) {
    std::ofstream(folder / c.name) << "copy";
    // The mode is set explicitly because the one a new file gets depends on the umask of whoever
    // runs the test.
    fs::permissions(folder / c.name, fs::perms(c.mode));
  }
  // A link in the folder is not followed: what it points to is not the program's.
  std::ofstream(dir.path() / "elsewhere") << "x";
  fs::permissions(dir.path() / "elsewhere", fs::perms(0644));
  fs::create_symlink(dir.path() / "elsewhere", folder / "link.db");

  backup::keep_backups_private(dir.path());
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms(0700));
  for (const auto& c : cases)
    EXPECT_EQ(fs::status(folder / c.name).permissions(), fs::perms(c.after)) << c.name;
  // status follows links, so it is the target itself that is checked by its own path: still 0644,
  // although a link to it lies in the tightened folder.
  EXPECT_EQ(fs::status(dir.path() / "elsewhere").permissions(), fs::perms(0644));
  backup::keep_backups_private(TempDir().path());  // no folder yet: nothing to do, nothing made
}

}  // namespace
}  // namespace tarnik::test
