// The back-up scheduler: the due rule with a clock set by hand, the last_run form, and the
// write-backs that change only their one field of their one job.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "backup/fakes.h"

namespace tarnik::test {
namespace {

using namespace std::chrono;

// SchedulerInIstanbul has a fixed +03:00 offset and no daylight saving.
class SchedulerInIstanbul : public testing::Test {
 protected:
  // The old value is copied because setenv may invalidate the pointer from getenv. had_ keeps an
  // unset TZ apart from an empty one, and tzset makes the C library read the new zone.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    if (tz) old_ = tz;
    had_ = tz != nullptr;
    setenv("TZ", "Europe/Istanbul", 1);
    tzset();
  }
  // Runs even after a failed assertion, so later tests in the same process get their zone back. It
  // also undoes the switch to UTC made inside one of the tests.
  void TearDown() override {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // A UTC instant given as its SchedulerInIstanbul wall time.
  static system_clock::time_point at(int y, int mo, int d, int h, int mi, int s = 0) {
    // The hour may go negative and then falls on the day before: 02:00 on 14 March becomes -1
    // hours, which is 23:00 UTC on 13 March.
    return sys_days(year_month_day{year(y), month(mo), day(d)}) + hours(h - 3) + minutes(mi) + seconds(s);
  }

 private:
  std::string old_;
  bool had_ = false;
};

// The hour must match the local one exactly and is not wrapped: 24 is not midnight, and 30 is not
// 6. At 00:05 local time on 14 March it is still 21:05 UTC on the 13th, so comparing UTC dates
// would wrongly count the run of the 13th as today's. A bare date in last_run is enough to block
// the day.
TEST_F(SchedulerInIstanbul, a_job_is_due_when_active_at_its_local_hour_and_not_yet_run_today) {
  struct Case {
    const char* name;
    bool active;
    std::uint32_t hour;
    std::optional<std::string> last_run;
    system_clock::time_point now;
    bool due;
  } cases[] = {
      {"never run, at its hour", true, 2, std::nullopt, at(2025, 3, 14, 2, 0, 30), true},
      {"end of its hour", true, 2, std::nullopt, at(2025, 3, 14, 2, 59, 59), true},
      {"the hour before", true, 2, std::nullopt, at(2025, 3, 14, 1, 59, 59), false},
      {"the hour after", true, 2, std::nullopt, at(2025, 3, 14, 3, 0, 0), false},
      {"ran yesterday", true, 2, "2025-03-13T02:00:07+03:00", at(2025, 3, 14, 2, 1), true},
      {"ran today", true, 2, "2025-03-14T02:00:05.123+03:00", at(2025, 3, 14, 2, 30), false},
      {"inactive", false, 2, std::nullopt, at(2025, 3, 14, 2, 0), false},
      {"hour 24", true, 24, std::nullopt, at(2025, 3, 14, 0, 0), false},
      {"hour 30", true, 30, std::nullopt, at(2025, 3, 14, 6, 0), false},
      {"midnight local is hour 0 though UTC is 21", true, 0, "2025-03-13T00:00:01+03:00",
       at(2025, 3, 14, 0, 5), true},
      {"plain prefix test", true, 2, "2025-03-14", at(2025, 3, 14, 2, 5), false},
  };
  for (const auto& c : cases) {
    BackupConfig job = job_with("j", "LOCAL");
    job.is_active = c.active;
    job.hour = c.hour;
    job.last_run = c.last_run;
    EXPECT_EQ(backup::job_is_due(job, backup::local_now(c.now)), c.due) << c.name;
  }
}

// The fraction has no digits, three, six or nine: 123456700 nanoseconds print as nine digits, not
// cut to seven.
TEST_F(SchedulerInIstanbul, last_run_is_local_rfc3339_with_the_offset_and_only_the_needed_fraction) {
  auto base = at(2025, 3, 14, 2, 0, 5);
  EXPECT_EQ(backup::local_rfc3339(base), "2025-03-14T02:00:05+03:00");
  EXPECT_EQ(backup::local_rfc3339(base + milliseconds(123)), "2025-03-14T02:00:05.123+03:00");
  EXPECT_EQ(backup::local_rfc3339(base + microseconds(123456)), "2025-03-14T02:00:05.123456+03:00");
  EXPECT_EQ(backup::local_rfc3339(base + nanoseconds(123456700)), "2025-03-14T02:00:05.123456700+03:00");
  setenv("TZ", "UTC", 1);
  tzset();
  // The same instant moves back to 23:00:05 on the 13th, so the zone is not fixed at the first
  // call. A zero offset is written +00:00, not Z.
  EXPECT_EQ(backup::local_rfc3339(base), "2025-03-13T23:00:05+00:00");
}

// A scheduler over a real store whose clock and spawner the test holds.
struct SchedulerRig {
  Store store;
  std::filesystem::path dir = store.dir();
  backup::DbHandle db = handle_of(store);
  // Starts at the clock's epoch, so each test sets it before its first pass.
  system_clock::time_point now;
  // Runs are collected here instead of started, which keeps a job in its running state until
  // run_spawned and lets a test edit the settings meanwhile.
  std::vector<std::function<void()>> spawned;
  app_context::ServiceConfig svc = services_at("http://127.0.0.1:9");
  // Comes last because it is built from dir and db, and its callbacks reach now, spawned and svc
  // through this. They read the current values, so a test may replace svc after construction.
  backup::BackupScheduler scheduler{
      dir, db, [this](std::function<void()> f) { spawned.push_back(std::move(f)); }, [this] { return now; },
      [this]() -> const app_context::ServiceConfig& { return svc; }};

  void save(const AppSettings& s) {
    auto g = db->lock();
    ASSERT_TRUE((*g)->save_app_settings(s));
  }
  // For settings known to be readable, as the result is dereferenced directly.
  AppSettings stored() {
    auto g = db->lock();
    return *(*g)->get_app_settings();
  }
  void run_spawned() {
    // The list is taken over before the loop, so a run that spawns more work cannot disturb the
    // iteration. The runs go one after another on the test's thread.
    auto jobs = std::move(spawned);
    spawned.clear();
    for (auto& f : jobs) f();
  }
};

TEST_F(SchedulerInIstanbul, a_pass_starts_due_jobs_once_and_a_run_records_only_its_own_last_run) {
  SchedulerRig rig;
  rig.now = at(2025, 3, 14, 2, 0, 30);
  AppSettings s = AppSettings::built_in_default();
  s.backup_configs = {job_with("a", "LOCAL"), job_with("b", "ftp"), job_with("c", "LOCAL")};
  // Job c waits for 03:00, so it must neither start nor get a last_run.
  s.backup_configs[2].hour = 3;
  rig.save(s);

  EXPECT_EQ(rig.scheduler.pass(), (std::vector<std::string>{"a", "b"}));
  // Still running at the next pass: not started again.
  EXPECT_TRUE(rig.scheduler.pass().empty());
  ASSERT_EQ(rig.spawned.size(), 2u);

  // The user saves another company name while the runs are going.
  AppSettings edited = rig.stored();
  // Saved after the jobs were handed out. A run that wrote back the settings it started with would
  // bring the old name back.
  edited.company_name = "Yeni Ad";
  rig.save(edited);
  // The expected last_run carries this later time, 02:01:30.250, and not the 02:00:30 of the pass
  // that started the job.
  rig.now = at(2025, 3, 14, 2, 1, 30) + milliseconds(250);
  testing::internal::CaptureStdout();
  rig.run_spawned();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[Backup] Zamanlanmış yedekleme başlatılıyor: LOCAL\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[Backup] Yedekleme başarılı: " + (rig.dir / "backups").string()), std::string::npos)
      << out;

  AppSettings after = rig.stored();
  EXPECT_EQ(after.company_name, "Yeni Ad");
  EXPECT_EQ(after.backup_configs[0].last_run, "2025-03-14T02:01:30.250+03:00");
  EXPECT_EQ(after.backup_configs[1].last_run, "2025-03-14T02:01:30.250+03:00");
  EXPECT_EQ(after.backup_configs[2].last_run, std::nullopt);
  // Done for today.
  EXPECT_TRUE(rig.scheduler.pass().empty());
  // Two copies for a and b: the type "ftp" in lower case also ends in a local copy.
  EXPECT_EQ(copies_in(rig.dir).size(), 2u);
}

TEST_F(SchedulerInIstanbul,
       a_failed_run_keeps_last_run_stores_a_renewed_token_and_a_deleted_job_leaves_no_trace) {
  SchedulerRig rig;
  // Any token request is granted, anything else gets 401, so the upload fails even with the
  // renewed token.
  FakeHttp drive([](const Seen& s, httplib::Response& res) {
    if (s.path.rfind("/token", 0) == 0) {
      res.set_content(R"({"access_token":"renewed"})", "application/json");
    } else {
      res.status = 401;
    }
  });
  rig.svc = services_at(drive.origin());
  rig.now = at(2025, 3, 14, 2, 10);
  AppSettings s = AppSettings::built_in_default();
  BackupConfig cloud = job_with("g", "GDRIVE");
  cloud.cloud_token = "expired";
  cloud.cloud_refresh_token = "rt";
  BackupConfig ftp = job_with("f", "FTP");  // no FTP details: fails
  s.backup_configs = {cloud, ftp, job_with("gone", "LOCAL")};
  rig.save(s);
  ASSERT_EQ(rig.scheduler.pass().size(), 3u);

  // The third job is deleted on the tab while the runs are going.
  AppSettings edited = rig.stored();
  // Removes "gone", whose run is already waiting. The size of 2 checked below shows that its
  // write-back does not add the job again.
  edited.backup_configs.pop_back();
  rig.save(edited);

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  rig.run_spawned();
  testing::internal::GetCapturedStdout();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("[Backup] Hata: FTP bilgileri eksik.\n"), std::string::npos) << errors;
  EXPECT_NE(errors.find("[Backup] Hata: GDrive Yükleme Başarısız: 401 Unauthorized - "), std::string::npos)
      << errors;
  // Neither the old nor the renewed token may appear in the logged errors.
  EXPECT_EQ(errors.find("expired"), std::string::npos);
  EXPECT_EQ(errors.find("renewed"), std::string::npos);

  AppSettings after = rig.stored();
  ASSERT_EQ(after.backup_configs.size(), 2u);
  // The new token is kept although the upload failed, while last_run stays empty so that the job
  // can be tried again.
  EXPECT_EQ(after.backup_configs[0].cloud_token, "renewed");
  EXPECT_EQ(after.backup_configs[0].last_run, std::nullopt);
  EXPECT_EQ(after.backup_configs[1].last_run, std::nullopt);
  // Failed jobs are due again at the next pass of the same hour.
  EXPECT_EQ(rig.scheduler.pass(), (std::vector<std::string>{"g", "f"}));
}

TEST_F(SchedulerInIstanbul, a_pass_with_a_poisoned_lock_or_unreadable_settings_starts_nothing) {
  SchedulerRig rig;
  rig.now = at(2025, 3, 14, 2, 0);
  {
    auto g = rig.db->lock();
    // Written by SQL because save_app_settings takes a whole AppSettings and could not store such
    // text.
    sqlite3_exec((*g)->conn(),
                 "INSERT OR REPLACE INTO settings (key, value) VALUES ('app_config', '{broken')", nullptr,
                 nullptr, nullptr);
  }
  EXPECT_TRUE(rig.scheduler.pass().empty());
  try {
    auto g = rig.db->lock();
    throw 1;
  } catch (int) {
  }
  // The settings are still broken at this point, so an empty pass alone would not show that the
  // lock was poisoned.
  ASSERT_TRUE(rig.db->poisoned());
  EXPECT_TRUE(rig.scheduler.pass().empty());
  EXPECT_TRUE(rig.spawned.empty());
}

}  // namespace
}  // namespace tarnik::test
