// Opening the store.
//
// init_database runs once at start-up, before the Database is shared: it opens (or creates)
// <dir>/tarnik.db, sets WAL and foreign keys, runs the schema batch, adds the columns that
// older files lack and seeds the first administrator and the default categories. No step runs
// in a transaction: each is idempotent, so whatever a failed start left behind is completed by
// the next one. The first failure ends the start with its text. Once the store is ready its WAL
// checkpoints move to a background thread (db/checkpointer.h).
#include "db/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include "app_settings/app_settings.h"
#include "db/checkpointer.h"
#include "db/log.h"
#include "db/schema.h"
#include "db/sqlite.h"
#include "db/text_match.h"

namespace tarnik::db {

Database::Database(sqlite3* c) : conn_(c), stmts_(std::make_unique<StmtCache>(c)) {}

Database::Database(Database&& o) noexcept
    : conn_(o.conn_),
      busy_wait_ms_(o.busy_wait_ms_),
      stmts_(std::move(o.stmts_)),
      box_(std::move(o.box_)),
      checkpointer_(std::move(o.checkpointer_)) {
  o.conn_ = nullptr;
}

Result<Stmt> Database::kept(const char* sql) { return stmts_->get(sql); }

std::filesystem::path Database::key_folder() const {
  const char* file = sqlite3_db_filename(conn_, "main");
  if (file == nullptr || *file == '\0') return {};
  return std::filesystem::path(file).parent_path();
}

Result<const SecretBox*> Database::secret_box(bool create) {
  if (box_) return box_.get();
  const auto dir = key_folder();
  if (create && dir.empty()) return err("veritabanı bir dosya değil");
  TARNIK_TRY_ASSIGN(SecretBox box, create ? SecretBox::open_or_create(dir) : SecretBox::open(dir));
  box_ = std::make_unique<SecretBox>(std::move(box));
  return box_.get();
}

Result<std::string> Database::open_sealed(const std::string& value, const std::string& aad,
                                          const std::string& unopened) {
  auto box = secret_box(false);
  if (!box) return err("Şifre Çözme Hatası: " + box.error());
  auto plain = (*box)->unseal(value, aad);
  if (!plain) return err("Şifre Çözme Hatası: " + unopened);
  return std::move(*plain);
}

// A store that was not closed (a test's, a start that failed) is closed the same way; nobody
// is left to hear of a failure.
Database::~Database() { (void)close(); }

Status Database::close() {
  if (!conn_) return {};
  if (checkpointer_) {
    checkpointer_->detach(conn_);
    checkpointer_.reset();
  }
  stmts_.reset();
  sqlite3_busy_timeout(conn_, kCloseWaitMs);
  Status done;
  if (sqlite3_wal_checkpoint_v2(conn_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
    done = err(db_error_text(conn_));
  // A statement still open would keep the connection, and the log, as a zombie.
  if (sqlite3_close(conn_) != SQLITE_OK) {
    if (done) done = err(db_error_text(conn_));
    sqlite3_close_v2(conn_);
  }
  conn_ = nullptr;
  return done;
}

void Database::truncate_wal() {
  if (!checkpointer_) {
    (void)exec_batch(conn_, "PRAGMA wal_checkpoint(TRUNCATE)");
    return;
  }
  std::lock_guard<std::mutex> g(checkpointer_->checkpoint_lock());
  (void)exec_batch(conn_, "PRAGMA wal_checkpoint(TRUNCATE)");
}

namespace {

// The folder and the store hold customers' details and password hashes: the folder is the
// user's alone (0700) and so are the store and its -wal/-shm (0600). A store file made here
// first is empty, which the engine opens as a new database; the engine gives the -wal and
// -shm it creates the store file's mode. Files left by an older version are tightened.
void keep_private(const std::filesystem::path& dir, const std::filesystem::path& store) {
  struct stat folder {};
  if (::stat(dir.c_str(), &folder) == 0 && (folder.st_mode & 077) != 0)
    ::chmod(dir.c_str(), folder.st_mode & 0700);
  const int fd = ::open(store.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string file = store.string() + suffix;
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
      ::chmod(file.c_str(), 0600);
  }
}

}  // namespace

Result<Database> Database::init_database(const std::filesystem::path& dir,
                                         std::string_view initial_admin_password, int busy_wait_ms) {
  namespace fs = std::filesystem;
  log::info("Initializing database at " + dir.string());
  std::error_code ec;
  (void)fs::status(dir, ec);
  if (ec) {
    log::info("Creating app data directory...");
    std::error_code cec;
    fs::create_directories(dir, cec);
    if (cec) {
      std::string text = "Failed to create app data dir: " + cec.message();
      log::error(text);
      return err(std::move(text));
    }
  }
  const fs::path path = dir / "tarnik.db";
  const std::string p = path.string();
  log::info("Opening database connection: " + p);
  if (p.find('\0') != std::string::npos) {
    std::string text = "Failed to open database: path contains NUL";
    log::error(text);
    return err(std::move(text));
  }
  keep_private(dir, path);

  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(p.c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    if (raw) sqlite3_close_v2(raw);
    std::string text = "Failed to open database: " + msg;
    log::error(text);
    return err(std::move(text));
  }
  Database db(raw);
  db.busy_wait_ms_ = busy_wait_ms;
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, busy_wait_ms);
  TARNIK_TRY(register_text_match(raw));

  log::info("Setting pragmas...");
  TARNIK_TRY(exec_batch(raw, "PRAGMA journal_mode=WAL;"));
  TARNIK_TRY(exec_batch(raw, "PRAGMA foreign_keys=ON;"));

  log::info("Creating tables if they don't exist...");
  TARNIK_TRY(exec_batch(raw, kSchemaSql));
  TARNIK_TRY(db.run_migrations());
  TARNIK_TRY(exec_batch(raw, kPerformanceIndexSql));
  TARNIK_TRY(exec_batch(raw, kMigratedIndexSql));
  TARNIK_TRY(db.seed_admin(initial_admin_password));
  TARNIK_TRY(db.seed_categories());

  // Without a second connection the engine's automatic checkpoint stays as it was.
  db.checkpointer_ = Checkpointer::start(p);
  if (db.checkpointer_) db.checkpointer_->attach(raw);

  return Result<Database>(std::move(db));
}

}  // namespace tarnik::db
