// Back-ups and the cloud drive: one run of a back-up job (a consistent copy of the live store in
// the "backups" folder, then an FTP or cloud-drive upload), the daily scheduler, the cloud
// sign-in through the browser and the loopback listener.
//
// Nothing here logs a secret or puts one into an error text: FTP passwords, access and refresh
// tokens and the OAuth client secret travel only on the wire.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app_context/services.h"
#include "app_settings/app_settings.h"
#include "db/database.h"
#include "http/http.h"
#include "platform/platform.h"
#include "util/json.h"
#include "util/poison_mutex.h"
#include "util/result.h"

namespace tarnik::backup {

using DbHandle = std::shared_ptr<PoisonMutex<db::Database>>;

// --- one back-up run ----------------------------------------------------------------------

// Copies <dir>/tarnik.db into <dir>/backups and uploads the copy by the job's target ("FTP",
// "GDRIVE"; anything else: local copy only). Answers the copy's full path. After a token
// renewal the job holds the new access token, whatever the second upload did.
Result<std::string> perform_backup(const std::filesystem::path& app_data_dir, BackupConfig& job,
                                   const AppSettings& settings, const app_context::ServiceConfig& svc);

// The consistent copy alone: SQLite's online back-up of the live store into a temporary name,
// checked, synced and renamed to "tarnik_backup_<local %Y%m%d_%H%M%S>.db" (a second copy in the
// same second gets "_2", "_3" ... before ".db"). Answers the copy's path.
// The copy is made for the user alone (0600). Before it starts, the leftovers of back-ups
// that were killed are removed.
Result<std::filesystem::path> copy_database(const std::filesystem::path& app_data_dir,
                                            std::chrono::system_clock::time_point now);
// Removes the hidden temporary copies (".tarnik_backup_….db.tmp-…", with their -journal, -wal
// and -shm) in <dir>/backups that no running back-up holds. Runs at start and before each copy.
void remove_backup_leftovers(const std::filesystem::path& app_data_dir);
// Tightens <dir>/backups to the user alone (0700) and copies an older version left readable by
// others to 0600. Runs at start.
void keep_backups_private(const std::filesystem::path& app_data_dir);

// FTP: USER, PASS, TYPE I, EPSV (else PASV), STOR <file name>, QUIT, on port 21 of `host`.
Status ftp_upload(const std::string& host, const std::string& user, const std::string& pass,
                  const std::filesystem::path& file);
// The port is a parameter for tests only; the engine always uses 21.
Status ftp_upload_to_port(const std::string& host, const std::string& port, const std::string& user,
                          const std::string& pass, const std::filesystem::path& file);

// One multipart upload to the cloud drive.
Status upload_to_gdrive(const std::string& access_token, const std::filesystem::path& copy,
                        const std::string& file_name, const app_context::ServiceConfig& svc);
// A new access token for a refresh token; the error is the inner text of the renewal message.
Result<std::string> refresh_access_token(const std::string& refresh_token,
                                         const app_context::ServiceConfig& svc);

// --- scheduler ------------------------------------------------------------------------------

// The local wall clock of one pass.
struct LocalNow {
  int hour = 0;
  std::string date;  // "%Y-%m-%d"
};
LocalNow local_now(std::chrono::system_clock::time_point t);
// RFC 3339 local time with its offset, the fraction only when non-zero (3, 6 or 9 digits).
std::string local_rfc3339(std::chrono::system_clock::time_point t);
// Active, at its hour, and not yet run today.
bool job_is_due(const BackupConfig& job, const LocalNow& now);

// The scheduler's passes. Runs of jobs are started through `spawn` and not awaited; a job whose
// previous scheduled run is still going is not started again.
class BackupScheduler {
 public:
  using Spawn = std::function<void(std::function<void()>)>;
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  BackupScheduler(std::filesystem::path app_data_dir, DbHandle db, Spawn spawn, Clock clock,
                  std::function<const app_context::ServiceConfig&()> services);

  // One pass: read the settings (a poisoned lock or a failed read skips it silently), start
  // every due job. Answers the ids of the jobs started.
  std::vector<std::string> pass();

  // One scheduled run of a job: the engine, then the write-back of a renewed token and, on
  // success, of last_run, each by re-reading the stored settings under the lock.
  void run_scheduled_backup(const BackupConfig& job, const AppSettings& settings);

 private:
  struct InFlight {
    std::mutex mu;
    std::set<std::string> ids;
  };
  std::filesystem::path dir_;
  DbHandle db_;
  Spawn spawn_;
  Clock clock_;
  std::function<const app_context::ServiceConfig&()> services_;
  std::shared_ptr<InFlight> in_flight_ = std::make_shared<InFlight>();
};

// Changes one field of the stored job with that id, under one hold of the lock: reads the
// settings as stored, applies `change` to the first job with the id, saves. Any failure drops
// the change silently.
void write_back_job(const DbHandle& db, const std::string& id,
                    const std::function<void(BackupConfig&)>& change);

// --- cloud sign-in ----------------------------------------------------------------------------

inline constexpr int kOAuthPort = 1425;
inline constexpr const char* kRedirectUri = "http://localhost:1425";
// Where the sign-in listens: 127.0.0.1, where the browser's "localhost" goes. Tests move it to
// a loopback address of their own, so that two runs on one machine never share the port.
void set_sign_in_address(std::string ip);

struct CloudTokens {
  std::string access_token;
  std::optional<std::string> refresh_token;
};
OJson to_json(const CloudTokens& t);

// How the consent page is opened (the system's default browser); tests replace it.
using LinkOpener = std::function<Status(const std::string& url)>;
void set_link_opener(LinkOpener opener);

// Where the sign-in tells the page its result: the event "oauth://callback" goes through it.
using EventSink = std::function<void(std::string_view event, const OJson& payload)>;

// Starts the loopback listener for a fresh state, opens the consent page and answers
// "TARAYICI_ACILDI". A pending sign-in is replaced.
Result<std::string> authenticate_cloud(const std::string& provider, EventSink events,
                                       const app_context::ServiceConfig& svc);
Result<CloudTokens> exchange_code_for_token(const std::string& provider, const std::string& code,
                                            const app_context::ServiceConfig& svc);
// Ends a pending sign-in's listener (tests, process end).
void cancel_sign_in();

}  // namespace tarnik::backup
