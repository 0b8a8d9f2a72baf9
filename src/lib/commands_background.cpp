// Background services: the back-up, cloud sign-in, marketplace and key-file commands, and the
// three loops the set-up hook starts.
//
// Every command here is asynchronous: its body runs on a worker of the run-time and may block
// it for the length of an upload. The Database lock is held only to read the settings.
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "app_context/services.h"
#include "backup/backup.h"
#include "lib/commands.h"
#include "lib/runtime.h"
#include "platform/platform.h"
#include "services/services.h"
#include "sync/sync.h"

namespace tarnik {

namespace commands {

namespace {

// Returns the settings by value, so the caller goes on using them after the lock is given back; a
// save made meanwhile does not reach a back-up already running.
Result<AppSettings> read_settings(const CoreState& s) {
  return with_db(s, [](db::Database& d) { return d.get_app_settings(); });
}

// Built in memory for run_quick_backup and not looked up in backup_configs, so a quick back-up
// needs no configured job.
BackupConfig quick_job() {
  BackupConfig job;
  job.id = "quick";
  job.target = "LOCAL";
  job.frequency = "MANUAL";
  job.hour = 0;
  job.destination_path = "";
  job.is_active = true;
  return job;
}

// The state of one loop. After run_periodic returns, the pending timer handler holds the reference
// that keeps it alive.
struct Periodic {
  asio::steady_timer timer;
  std::chrono::milliseconds period;
  std::function<void()> pass;
};

// Starts one wait and arms again from its handler, so passes of one loop do not overlap. With a
// period of 60 s and a pass that takes 5 s, passes begin about 65 s apart.
void arm(const std::shared_ptr<Periodic>& p) {
  p->timer.expires_after(p->period);
  // The handler captures p by value; without that copy the Periodic would be destroyed when
  // run_periodic returns, which cancels the wait.
  p->timer.async_wait([p](const std::error_code& ec) {
    // A cancelled wait arrives with an error code. Returning without arming again lets the last
    // reference go and ends this loop.
    if (ec) return;
    try {
      p->pass();
    } catch (...) {
      // A failed pass only skips that pass; the loop goes on.
    }
    // Arming before the pass instead would let a pass longer than the period overlap the next one
    // where the executor has several threads.
    arm(p);
  });
}

}  // namespace

// Returns at once and gives no handle to the loop, so pass must own what it uses, as the callers
// below do by capturing their objects by value.
void run_periodic(std::chrono::milliseconds period, std::function<void()> pass) {
  auto p =
      std::make_shared<Periodic>(Periodic{asio::steady_timer(runtime::executor()), period, std::move(pass)});
  arm(p);
}

// The service configuration is asked for again in each pass, while the handle is captured once.
void marketplace_sync_loop(const shell::AppHandle& /*app*/, DbHandle db) {
  run_periodic(std::chrono::seconds(300),
               [db] { sync::marketplace_pass(db, app_context::service_config()); });
}

// One Reminders object serves all passes instead of a new one each minute. The shared_ptr also
// keeps the lambda copyable, which std::function requires.
void reminder_loop(const shell::AppHandle& /*app*/, DbHandle db) {
  auto reminders = std::make_shared<services::Reminders>(db, platform::notify);
  run_periodic(std::chrono::seconds(60), [reminders] { reminders->pass(std::chrono::system_clock::now()); });
}

void backup_scheduler_loop(std::filesystem::path app_data_dir, DbHandle db) {
  // The last lambda must spell out its reference return type: without it the lambda would return a
  // copy, and a caller expecting a reference would be left with one to a dead temporary.
  auto scheduler = std::make_shared<backup::BackupScheduler>(
      std::move(app_data_dir), db, [](std::function<void()> job) { runtime::spawn(std::move(job)); },
      [] { return std::chrono::system_clock::now(); },
      []() -> const app_context::ServiceConfig& { return app_context::service_config(); });
  run_periodic(std::chrono::seconds(60), [scheduler] { scheduler->pass(); });
}

// Each loop is given state->db and not state, so none of them holds the CoreState itself.
void start_background_loops(const shell::AppHandle& app, const std::shared_ptr<CoreState>& state) {
  marketplace_sync_loop(app, state->db);
  reminder_loop(app, state->db);
  backup_scheduler_loop(state->app_data_dir, state->db);
}

std::vector<CommandSpec> background() {
  return {
      {"run_quick_backup", true,
       [](Args& a) -> Result<OJson> {
         auto s = a.state();
         TARNIK_TRY_ASSIGN(const AppSettings settings, read_settings(*s));
         TARNIK_TRY_ASSIGN(const auto dir, a.app().app_data_dir());
         BackupConfig job = quick_job();
         TARNIK_TRY_ASSIGN(const std::string path,
                           backup::perform_backup(dir, job, settings, app_context::service_config()));
         return OJson("Hızlı yedekleme başarılı: " + path);
       }},
      {"run_manual_backup", true,
       [](Args& a) -> Result<OJson> {
         auto s = a.state();
         auto id = a.text("configId");
         TARNIK_TRY_ASSIGN(const AppSettings settings, read_settings(*s));
         // Points into settings, which must outlive it. If two jobs share an id the first in the
         // list wins, and is_active is not looked at here.
         const BackupConfig* found = nullptr;
         for (const auto& job : settings.backup_configs)
           if (job.id == id) {
             found = &job;
             break;
           }
         if (!found) return err("Yedekleme yapılandırması bulunamadı.");
         TARNIK_TRY_ASSIGN(const auto dir, a.app().app_data_dir());
         // A copy, since found points into const settings; changes made to it do not reach the
         // stored job.
         BackupConfig work = *found;
         TARNIK_TRY_ASSIGN(const std::string path,
                           backup::perform_backup(dir, work, settings, app_context::service_config()));
         return OJson("Yedekleme başarıyla tamamlandı: " + path);
       }},
      {"authenticate_cloud", true,
       [](Args& a) -> Result<OJson> {
         auto provider = a.text("provider");
         const auto& app = a.app();
         auto events = [app](std::string_view event, const OJson& payload) { app.emit(event, payload); };
         return answer(backup::authenticate_cloud(provider, events, app_context::service_config()));
       }},
      {"exchange_code_for_token", true,
       [](Args& a) -> Result<OJson> {
         auto provider = a.text("provider");
         auto code = a.text("code");
         TARNIK_TRY_ASSIGN(const auto tokens,
                           backup::exchange_code_for_token(provider, code, app_context::service_config()));
         return backup::to_json(tokens);
       }},
      {"get_marketplace_configs", false,
       [](Args& a) -> Result<OJson> {
         auto s = a.state();
         return answer(with_db(*s, [](db::Database& d) { return d.get_marketplace_configs(); }));
       }},
      {"save_marketplace_config", false,
       [](Args& a) -> Result<OJson> {
         auto s = a.state();
         auto config = a.record<db::MarketplaceConfig>("config");
         return answer(with_db(*s, [&](db::Database& d) { return d.save_marketplace_config(config); }));
       }},
      {"sync_marketplaces", true,
       [](Args& a) -> Result<OJson> {
         auto s = a.state();
         // Passes the handle without taking the lock here, as the periodic pass does.
         return answer(sync::sync_marketplaces(s->db, app_context::service_config()));
       }},
      {"save_reset_token_to_file", true,
       [](Args& a) -> Result<OJson> {
         auto token = a.text("token");
         return answer(services::save_reset_token_to_file(token));
       }},
  };
}

}  // namespace commands

}  // namespace tarnik
