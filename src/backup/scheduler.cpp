// The daily back-up scheduler: which jobs are due, one scheduled run, and its write-backs.
#include <cstdio>
#include <ctime>

#include "backup/backup.h"

namespace tarnik::backup {

// Hands each due job to spawn_ and records the outcome in the stored settings. A pass takes a
// snapshot of the settings and selects jobs by local hour and date; each run works on its own
// copies and re-reads the settings to store a renewed token or the finish time. That finish time
// starts with the same local date text that the due check compares, which is what limits a
// successful job to one run a day. Ids of running jobs sit in a shared set, so passes and runs can
// overlap.
LocalNow local_now(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return LocalNow{tm.tm_hour, buf};
}

std::string local_rfc3339(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto since = t.time_since_epoch();
  auto secs = duration_cast<seconds>(since);
  auto ns = duration_cast<nanoseconds>(since - secs).count();
  // The casts truncate toward zero, so a time before the epoch leaves a negative remainder: -0.25
  // s becomes second -1 plus 750,000,000 ns.
  if (ns < 0) {
    ns += 1'000'000'000;
    secs -= seconds(1);
  }
  std::time_t tt = static_cast<std::time_t>(secs.count());
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = buf;
  if (ns != 0) {
    char frac[32];
    // Uses the shortest of three, six or nine digits that loses nothing: 120,000,000 ns gives
    // ".120" and 1,500,000 ns gives ".001500".
    if (ns % 1'000'000 == 0) {
      std::snprintf(frac, sizeof frac, ".%03lld", static_cast<long long>(ns / 1'000'000));
    } else if (ns % 1000 == 0) {
      std::snprintf(frac, sizeof frac, ".%06lld", static_cast<long long>(ns / 1000));
    } else {
      std::snprintf(frac, sizeof frac, ".%09lld", static_cast<long long>(ns));
    }
    out += frac;
  }
  long off = tm.tm_gmtoff;
  char sign = off < 0 ? '-' : '+';
  // The sign is taken off first so that the division yields plain digits: -12600 s becomes
  // "-03:30".
  if (off < 0) off = -off;
  char zone[40];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", sign, off / 3600, (off % 3600) / 60);
  return out + zone;
}

// Due only during its own hour; an hour that passes without a run is not made up later that day. A
// failed run leaves last_run alone, so the job remains due while the hour lasts.
bool job_is_due(const BackupConfig& job, const LocalNow& now) {
  if (!job.is_active) return false;
  if (job.hour != static_cast<std::uint32_t>(now.hour)) return false;
  return !job.last_run || job.last_run->compare(0, now.date.size(), now.date) != 0;
}

// Changes one job in freshly read settings, so edits saved during a long upload are kept. A job
// deleted meanwhile is not brought back.
void write_back_job(const DbHandle& db, const std::string& id,
                    const std::function<void(BackupConfig&)>& change) {
  auto g = db->lock();
  if (!g) return;
  auto settings = (*g)->get_app_settings();
  if (!settings) return;
  for (auto& job : settings->backup_configs) {
    if (job.id != id) continue;
    change(job);
    (void)(*g)->save_app_settings(*settings);
    return;
  }
}

BackupScheduler::BackupScheduler(std::filesystem::path app_data_dir, DbHandle db, Spawn spawn, Clock clock,
                                 std::function<const app_context::ServiceConfig&()> services)
    : dir_(std::move(app_data_dir)),
      db_(std::move(db)),
      spawn_(std::move(spawn)),
      clock_(std::move(clock)),
      services_(std::move(services)) {}

std::vector<std::string> BackupScheduler::pass() {
  std::optional<AppSettings> settings;
  {
    // The guard ends with this block, before jobs are handed out, because a run takes the same
    // lock for its write-backs.
    auto g = db_->lock();
    if (!g) return {};
    auto read = (*g)->get_app_settings();
    if (!read) return {};
    settings = std::move(read).value();
  }
  const LocalNow now = local_now(clock_());
  std::vector<std::string> started;
  for (const auto& job : settings->backup_configs) {
    if (!job_is_due(job, now)) continue;
    {
      // A slow upload still going is not started a second time; it would only pile up copies.
      std::lock_guard l(in_flight_->mu);
      if (!in_flight_->ids.insert(job.id).second) continue;
    }
    started.push_back(job.id);
    auto flight = in_flight_;
    // The task owns copies of the job and settings, but uses the scheduler through this, so the
    // scheduler must outlive it.
    spawn_([this, job, settings = *settings, flight] {
      struct Done {
        std::shared_ptr<InFlight> f;
        std::string id;
        // Runs on an exception too; otherwise the id would stay in the set and block later runs of
        // the job.
        ~Done() {
          std::lock_guard l(f->mu);
          f->ids.erase(id);
        }
      } done{flight, job.id};
      run_scheduled_backup(job, settings);
    });
  }
  return started;
}

void BackupScheduler::run_scheduled_backup(const BackupConfig& job, const AppSettings& settings) {
  std::printf("[Backup] Zamanlanmış yedekleme başlatılıyor: %s\n", job.target.c_str());
  std::fflush(stdout);
  BackupConfig work = job;
  auto result = perform_backup(dir_, work, settings, services_());
  // Stored before the result is looked at, so a token renewed during a failed back-up is kept.
  if (work.cloud_token != job.cloud_token) {
    auto token = work.cloud_token;
    write_back_job(db_, job.id, [&](BackupConfig& stored) { stored.cloud_token = token; });
  }
  if (result) {
    const std::string when = local_rfc3339(clock_());
    write_back_job(db_, job.id, [&](BackupConfig& stored) { stored.last_run = when; });
    std::printf("[Backup] Yedekleme başarılı: %s\n", result->c_str());
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "[Backup] Hata: %s\n", result.error().c_str());
    std::fflush(stderr);
  }
}

}  // namespace tarnik::backup
