// One back-up run: the consistent copy, then the upload by target.
//
// The live store runs in WAL mode, so a plain file copy could miss committed transactions that
// are still in the log or be torn by a checkpoint. The copy is SQLite's online back-up from a
// read-only connection of its own (one snapshot; writers are not blocked and the Database
// lock is not needed), written under a temporary name, checked, synced and then given its
// final name, so an upload never reads a half-written file.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "backup/backup.h"
#include "backup/whole_file.h"
#include "platform/handles.h"
#include "util/crypto.h"

namespace tarnik::backup {

namespace fs = std::filesystem;

namespace {

const char* kNotSignedIn =
    "Google Drive oturumu açık değil veya yetki süresi dolmuş. Lütfen Ayarlar kısmından 'Hesabı Bağla' "
    "butonuna "
    "basın.";
const char* kNoRefreshToken =
    "Google Drive yenileme anahtarı (Refresh Token) bulunamadı. Lütfen Ayarlar > Yedekleme kısmından 'Hesabı "
    "Bağla' butonuna basarak tekrar giriş yapın.";

std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  util::random_bytes(raw.data(), raw.size());
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

using Conn = std::unique_ptr<sqlite3, platform::FreeWith<sqlite3_close_v2>>;

// SQLite hands out a handle even when the open fails: it carries the reason.
int open_conn(const fs::path& file, int flags, Conn& out) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  out.reset(db);
  return rc;
}

// The copies hold what the store holds: the folder is the user's alone.
void private_folder(const fs::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 077) != 0)
    ::chmod(folder.c_str(), st.st_mode & 0700);
}

std::string conn_error(sqlite3* db, int rc) { return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc); }

Status fsync_path(const fs::path& p, bool dir) {
  platform::UniqueFd fd(::open(p.c_str(), (dir ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC));
  if (!fd) return err(std::strerror(errno));
  if (::fsync(fd.get()) != 0) return err(std::strerror(errno));
  return {};
}

constexpr const char* kTmpPrefix = ".tarnik_backup_";
constexpr const char* kTmpMark = ".db.tmp-";
constexpr const char* kTmpSiblings[] = {"-journal", "-wal", "-shm"};

// Back-ups of this process make their temporary copy and lock it under this mutex, so a
// clean-up in between never takes a fresh copy for a leftover.
std::mutex g_tmp_mu;

void remove_with_siblings(const fs::path& tmp) {
  std::error_code ec;
  fs::remove(tmp, ec);
  for (const char* s : kTmpSiblings) fs::remove(tmp.string() + s, ec);
}

// The temporary copy, created for the user alone (the copy keeps that mode) and held under an
// exclusive flock for as long as the back-up runs: a clean-up that cannot take the lock leaves
// the file alone. SQLite's own locks are fcntl locks, which do not meet flock ones.
class TmpCopy {
 public:
  explicit TmpCopy(fs::path path) : path_(std::move(path)) {
    std::lock_guard l(g_tmp_mu);
    platform::UniqueFd fd(::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      error_ = std::strerror(errno);
      return;
    }
    fd_ = std::move(fd);
  }
  // The name goes first (after a successful link only the name goes), then the lock.
  ~TmpCopy() { remove_with_siblings(path_); }
  TmpCopy(const TmpCopy&) = delete;
  TmpCopy& operator=(const TmpCopy&) = delete;
  bool ok() const { return static_cast<bool>(fd_); }
  const std::string& error() const { return error_; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  platform::UniqueFd fd_;
  std::string error_;
};

// Writes the snapshot into `tmp` as a self-contained file (rollback journal, no -wal beside it).
Status snapshot_into(const fs::path& source, const fs::path& tmp) {
  Conn src, dst;
  int rc = open_conn(source, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, src);
  if (rc != SQLITE_OK) return err(conn_error(src.get(), rc));
  sqlite3_busy_timeout(src.get(), 10'000);
  rc = open_conn(tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, dst);
  if (rc != SQLITE_OK) return err(conn_error(dst.get(), rc));
  sqlite3_backup* b = sqlite3_backup_init(dst.get(), "main", src.get(), "main");
  if (!b) return err(sqlite3_errmsg(dst.get()));
  // One step of all pages reads one consistent snapshot of the source.
  int step;
  for (int tries = 0;; ++tries) {
    step = sqlite3_backup_step(b, -1);
    if ((step == SQLITE_BUSY || step == SQLITE_LOCKED) && tries < 100) {
      sqlite3_sleep(100);
      continue;
    }
    break;
  }
  rc = sqlite3_backup_finish(b);
  if (step != SQLITE_DONE) return err(sqlite3_errstr(step));
  if (rc != SQLITE_OK) return err(sqlite3_errmsg(dst.get()));
  char* raw_msg = nullptr;
  const int mode_rc = sqlite3_exec(dst.get(), "PRAGMA journal_mode = DELETE", nullptr, nullptr, &raw_msg);
  const std::unique_ptr<char, platform::FreeWith<sqlite3_free>> msg(raw_msg);
  if (mode_rc != SQLITE_OK) return err(msg ? msg.get() : sqlite3_errmsg(dst.get()));
  std::string check;
  sqlite3_exec(
      dst.get(), "PRAGMA quick_check",
      [](void* out, int, char** vals, char**) {
        auto* s = static_cast<std::string*>(out);
        if (!s->empty()) *s += "; ";
        *s += vals[0] ? vals[0] : "";
        return 0;
      },
      &check, nullptr);
  if (check != "ok") return err("yedek kopyası doğrulanamadı: " + check);
  // Closed here to see its error: a copy whose last pages cannot be written is no copy.
  if (sqlite3_close(dst.get()) != SQLITE_OK) return err(sqlite3_errmsg(dst.get()));
  (void)dst.release();
  return fsync_path(tmp, false);
}

std::string stamp(std::chrono::system_clock::time_point now) {
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &tm);
  return buf;
}

}  // namespace

Result<fs::path> copy_database(const fs::path& app_data_dir, std::chrono::system_clock::time_point now) {
  const fs::path source = app_data_dir / "tarnik.db";
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(source, ec))) return err("Veritabanı dosyası bulunamadı.");
  const std::string base = "tarnik_backup_" + stamp(now);
  const fs::path folder = app_data_dir / "backups";
  fs::create_directories(folder, ec);
  if (ec) return err(ec.message());
  private_folder(folder);
  remove_backup_leftovers(app_data_dir);

  TmpCopy tmp(folder / ("." + base + kTmpMark + random_hex(8)));
  if (!tmp.ok()) return err(tmp.error());
  TARNIK_TRY(snapshot_into(source, tmp.path()));
  // link() never replaces: a copy of the same second keeps its file and this one takes the
  // next free name.
  for (int n = 1;; ++n) {
    fs::path final_path = folder / (n == 1 ? base + ".db" : base + "_" + std::to_string(n) + ".db");
    if (::link(tmp.path().c_str(), final_path.c_str()) == 0) {
      (void)fsync_path(folder, true);
      return final_path;
    }
    if (errno != EEXIST || n > 1000) return err(std::strerror(errno));
  }
}

void keep_backups_private(const fs::path& app_data_dir) {
  const fs::path folder = app_data_dir / "backups";
  private_folder(folder);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
      ::chmod(it->path().c_str(), 0600);
  }
}

void remove_backup_leftovers(const fs::path& app_data_dir) {
  const fs::path folder = app_data_dir / "backups";
  std::error_code ec;
  std::vector<fs::path> copies, siblings;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kTmpPrefix) || name.find(kTmpMark) == std::string::npos) continue;
    bool sibling = false;
    for (const char* s : kTmpSiblings) sibling = sibling || name.ends_with(s);
    (sibling ? siblings : copies).push_back(it->path());
  }
  std::lock_guard l(g_tmp_mu);
  for (const auto& copy : copies) {
    platform::UniqueFd fd(::open(copy.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) remove_with_siblings(copy);  // no back-up holds it
  }
  // A journal whose copy is gone belongs to no running back-up: each makes its copy first.
  for (const auto& s : siblings) {
    std::string copy = s.string();
    for (const char* suffix : kTmpSiblings) {
      if (copy.ends_with(suffix)) {
        copy.resize(copy.size() - std::strlen(suffix));
        break;
      }
    }
    if (!fs::exists(fs::symlink_status(copy, ec))) fs::remove(s, ec);
  }
}

namespace {

std::string boundary() {
  std::string out;
  for (int i = 0; i < 4; ++i) {
    if (i) out += '-';
    out += random_hex(8);
  }
  return out;
}

}  // namespace

Status upload_to_gdrive(const std::string& access_token, const fs::path& copy, const std::string& file_name,
                        const app_context::ServiceConfig& svc) {
  TARNIK_TRY_ASSIGN(auto bytes, read_whole(copy));
  if (!http::header_value_ok(access_token))
    return err("GDrive Hatası: erişim anahtarı geçersiz karakter içeriyor");
  if (!http::origin_allowed(svc.drive_upload_origin))
    return err("GDrive Hatası: yükleme adresi geçerli bir https kaynağı değil");
  OJson meta = OJson::object();
  meta["name"] = file_name;
  meta["parents"] = OJson::array();
  const std::string b = boundary();
  http::Request req;
  req.method = "POST";
  req.url = svc.drive_upload_origin + "/upload/drive/v3/files?uploadType=multipart";
  req.headers = {"Authorization: Bearer " + access_token, "Content-Type: multipart/form-data; boundary=" + b};
  req.body.reserve(bytes.size() + 512);
  req.body += "--" + b + "\r\n";
  req.body += "Content-Disposition: form-data; name=\"metadata\"\r\n";
  req.body += "Content-Type: application/json\r\n\r\n";
  req.body += dump_json(meta) + "\r\n";
  req.body += "--" + b + "\r\n";
  req.body += "Content-Disposition: form-data; name=\"file\"\r\n";
  req.body += "Content-Type: application/x-sqlite3\r\n\r\n";
  req.body += bytes;
  req.body += "\r\n--" + b + "--\r\n";
  bytes.clear();
  req.ca_file = svc.ca_file;
  auto resp = http::send(req);
  if (!resp) return err("GDrive Hatası: " + resp.error());
  if (resp->status >= 200 && resp->status <= 299) return {};
  return err("GDrive Yükleme Başarısız: " + http::status_text(resp->status) + " - " + resp->body);
}

Result<std::string> perform_backup(const fs::path& app_data_dir, BackupConfig& job,
                                   const AppSettings& settings, const app_context::ServiceConfig& svc) {
  TARNIK_TRY_ASSIGN(const auto copy, copy_database(app_data_dir, std::chrono::system_clock::now()));
  const std::string path = copy.string();
  const std::string name = copy.filename().string();

  if (job.target == "FTP") {
    if (!job.ftp_host || !job.ftp_user || !job.ftp_pass) return err("FTP bilgileri eksik.");
    TARNIK_TRY(ftp_upload(*job.ftp_host, *job.ftp_user, *job.ftp_pass, copy));
  } else if (job.target == "GDRIVE") {
    if (!job.cloud_token) return err(kNotSignedIn);
    auto first = upload_to_gdrive(*job.cloud_token, copy, name, svc);
    if (!first) {
      const std::string& e = first.error();
      if (e.find("401") == std::string::npos && e.find("Unauthorized") == std::string::npos)
        return std::move(first).take_error();
      std::fputs("[Backup] GDrive token süresi dolmuş, yenileniyor...\n", stdout);
      std::fflush(stdout);
      const std::optional<std::string>& rt =
          job.cloud_refresh_token ? job.cloud_refresh_token : settings.gdrive_refresh_token;
      if (!rt) return err(kNoRefreshToken);
      auto fresh = refresh_access_token(*rt, svc);
      if (!fresh)
        return err("Google Drive oturumu yenilenemedi: " + fresh.error() +
                   ". Lütfen Ayarlar kısmından hesabınızı tekrar bağlayın.");
      job.cloud_token = *fresh;
      TARNIK_TRY(upload_to_gdrive(*job.cloud_token, copy, name, svc));
    }
  }
  return path;
}

}  // namespace tarnik::backup
