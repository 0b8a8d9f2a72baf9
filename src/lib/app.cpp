#include "lib/app.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "app_context/app_context.h"
#include "app_context/services.h"
#include "app_settings/app_settings.h"
#include "backup/backup.h"
#include "lib/commands.h"
#include "lib/core_state.h"
#include "lib/dispatcher.h"
#include "lib/runtime.h"
#include "platform/platform.h"

namespace tarnik {

void show_error_dialog(std::string_view title, std::string_view message) {
  platform::show_error_dialog(title, message);
}

void panic_dialog_hook(const PanicInfo& info) {
  show_error_dialog("Kritik Hata (Panic)",
                    "Tarnik kritik bir hata ile karşılaştı ve kapandı:\n" + describe_panic(info));
}

void on_second_instance(const shell::AppHandle& app, std::vector<std::string> /*argv*/, std::string /*cwd*/) {
  app.focus_main_window();
}

namespace {
// A reader error may quote a text it found in the row; that text could be a secret.
std::string redact_found_strings(std::string text) {
  const std::string mark = "string \"";
  for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
    auto end = text.find("\", expected ", at + mark.size());
    if (end == std::string::npos) break;
    text.replace(at + mark.size(), end - at - mark.size(), "…");
  }
  return text;
}

[[noreturn]] void fatal_startup(const std::string& error) {
  show_error_dialog("Tarnik Başlatılamadı", "Sistem başlatılırken bir hata oluştu:\n\n" + error);
  std::fflush(nullptr);
  std::_Exit(1);
}
}  // namespace

void setup_app(const shell::AppHandle& app, const BuildOptions& options) {
  auto dir = app.app_data_dir();
  if (!dir) fatal_startup("App data klasörü bulunamadı: " + dir.error());
  auto opened = db::Database::init_database(*dir, app_context::service_config().initial_admin_password,
                                            options.store_busy_wait_ms);
  if (!opened) fatal_startup(opened.error());
  backup::remove_backup_leftovers(*dir);  // what back-ups killed in an earlier run left behind
  backup::keep_backups_private(*dir);
  SecretBox::keep_key_private(*dir);

  auto state = std::make_shared<CoreState>();
  state->app_data_dir = *dir;
  state->db = std::make_shared<DbMutex>(std::move(opened).value());

  // The devices start from their built-in configurations and take the stored settings when
  // they can be read; the Database lock is held across both updates (lock order: Database,
  // scale, terminal).
  hardware::ScaleService scale;
  hardware::PosService pos(options.pos_timeouts);
  if (auto g = state->db->lock()) {
    auto settings = (*g)->get_app_settings();
    if (settings) {
      scale.update_config(hardware::scale_config_from_settings(*settings));
      pos.update_config(hardware::pos_config_from_settings(*settings));
    } else {
      std::fprintf(stderr, "[Settings] stored settings could not be read, devices keep built-in values: %s\n",
                   redact_found_strings(settings.error()).c_str());
    }
  }
  state->scale = scale;
  state->pos = pos;
  // Weakly: the state is managed by the core, which must not be kept alive by its own state.
  std::weak_ptr<shell::AppCore> core = app.core()->weak_from_this();
  state->desk.set_events([core](std::string_view event, const OJson& payload) {
    if (auto c = core.lock()) shell::AppHandle(std::move(c)).emit(event, payload);
  });
  // Marketplace check (300 s), reminders (60 s), back-up scheduler (60 s), each waiting first.
  commands::start_background_loops(app, state);
  app.manage(state);
  // The scale reader starts once, after the Database lock is given back.
  state->scale.start(app);
}

// The updater takes the installation service file's values; what they leave empty comes from
// the build.
shell::UpdaterOptions updater_options() {
  const auto& svc = app_context::service_config();
  shell::UpdaterOptions o;
  if (!svc.update_endpoint.empty()) o.endpoint = svc.update_endpoint;
  if (!svc.update_pubkey.empty()) o.pubkey = svc.update_pubkey;
  o.ca_file = svc.ca_file;
  return o;
}

shell::Builder build_app(const BuildOptions& options) {
  shell::Builder b;
  b.plugin(shell::opener_plugin())
      .plugin(shell::process_plugin())
      .plugin(shell::notification_plugin())
      .plugin(shell::autostart_plugin({"--autostart"}))
      .plugin(shell::updater_plugin(updater_options()))
      .plugin(shell::single_instance_plugin(on_second_instance))
      .setup([options](const shell::AppHandle& app) { setup_app(app, options); })
      .on_window_event([](const shell::WindowEvent&) {})
      .invoke_handler([](shell::Invoke&& call) { return invoke_handler(std::move(call)); })
      .on_exit([](const shell::AppHandle& app) {
        const auto tasks_until = std::chrono::steady_clock::now() + kTasksWaitAtQuit;
        if (auto state = app.state<CoreState>()) {
          // A store left unclosed ends the process with a code that says so.
          bool store_closed = true;
          shut_down(*state, tasks_until, &store_closed);
          if (!store_closed) app.end_unfinished();
        } else {
          (void)runtime::shutdown(tasks_until);
        }
      });
  return b;
}

namespace {
struct ContextJob {
  std::optional<shell::Context> ctx;
};

void* context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->ctx = app_context::build_context(app_context::embedded_assets());
  } catch (const std::exception& e) {
    report_panic(&e);
  } catch (...) {
    report_panic(nullptr);
  }
  return nullptr;
}
}  // namespace

shell::Context build_context_on_thread() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
  pthread_t t;
  int rc = pthread_create(&t, &attr, context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) panic("unable to create thread with 8MiB stack");
  pthread_setname_np(t, "generated zelm");  // names are cut to 15 bytes
  pthread_join(t, nullptr);
  if (!job.ctx) {
    std::fputs("the generated Zelmar `Context` panicked during creation\n", stderr);
    std::fflush(nullptr);
    std::_Exit(101);
  }
  return std::move(*job.ctx);
}

int run() {
  shell::unblock_quit_signals();
  set_panic_hook(panic_dialog_hook);
  std::set_terminate([] {
    if (auto e = std::current_exception()) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        report_panic(&ex);
      } catch (...) {
        report_panic(nullptr);
      }
    }
    std::abort();
  });
  try {
    shell::Builder builder = build_app();
    shell::Context ctx = build_context_on_thread();
    // Every way out of the window has run the shut-down (the exit hook) by now.
    auto r = shell::run_window(builder, std::move(ctx));
    if (!r) {
      show_error_dialog("Zelmar Çalışma Hatası", "Uygulama çalışırken bir hata oluştu:\n\n" + r.error());
      return end_with(1);
    }
    return end_with(*r);
  } catch (const std::exception& e) {
    report_panic(&e);
    return 101;
  }
}

}  // namespace tarnik
