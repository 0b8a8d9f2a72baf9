// The shell's own extensions: opener, process, notification, autostart, updater and single
// instance. Their command handlers run on the shell's delivery thread, never on the GTK thread.
#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/handles.h"
#include "platform/platform.h"
#include "shell/plugins_internal.h"
#include "shell/shell.h"
#include "shell/updater_internal.h"

namespace tarnik::shell {

namespace fs = std::filesystem;

namespace detail {

// Without an access list every address is refused, as is one outside the opener scope. GLib sees
// the address only after that check.
Status open_external_url(const AccessControl* acl, std::string_view url) {
  if (!acl || !acl->url_in_opener_scope(url))
    return err("Bu adres açılamaz: izin verilen bağlantı türlerinden değil");
  GError* raw_error = nullptr;
  // GLib needs a terminating NUL, which a string_view does not promise.
  std::string u(url);
  if (!g_app_info_launch_default_for_uri(u.c_str(), nullptr, &raw_error)) {
    platform::GErrorPtr error(raw_error);
    return err(std::string("Bağlantı açılamadı: ") + (error ? error->message : "bilinmeyen hata"));
  }
  return {};
}

// Starts the thread unarmed, then sets the deadline to now plus `length`.
QuitBound::QuitBound(std::chrono::milliseconds length, std::function<void()> end)
    : QuitBound(length, std::move(end), Unarmed{}) {
  arm_from(std::chrono::steady_clock::now());
}

// The thread starts in the body, when every member is constructed, because it takes the mutex at
// once. Until arm_from sets a deadline it waits without a limit.
QuitBound::QuitBound(std::chrono::milliseconds length, std::function<void()> end, Unarmed) : length_(length) {
  thread_ = std::thread([this, end = std::move(end)] {
    std::unique_lock l(mu_);
    // The deadline is read again after each wake, so an earlier one from arm_from takes effect and
    // a spurious wake does no harm.
    while (!dropped_ && !(until_ && std::chrono::steady_clock::now() >= *until_)) {
      if (until_) {
        cv_.wait_until(l, *until_);
      } else {
        cv_.wait(l);
      }
    }
    if (dropped_) return;
    // Written straight to the descriptor, since a stuck thread may hold the lock of a stdio
    // stream. `end` then runs with mu_ held, so it must not call arm_from.
    static constexpr char kText[] = "tarnik: the quit reached its bound; the process ends now\n";
    (void)!::write(STDERR_FILENO, kText, sizeof kText - 1);
    end();
  });
}

// The deadline can only move earlier. With a length of 5 s, arming from second 10 gives 15; arming
// again from 12 would give 17 and is ignored, while arming from 8 moves it to 13.
void QuitBound::arm_from(std::chrono::steady_clock::time_point start) {
  {
    std::lock_guard l(mu_);
    const auto until = start + length_;
    if (until_ && *until_ <= until) return;
    until_ = until;
  }
  cv_.notify_all();
}

// Dropping the bound before its deadline wakes the thread, which returns without calling `end`.
// The join keeps the mutex alive until the thread has left it.
QuitBound::~QuitBound() {
  {
    std::lock_guard l(mu_);
    dropped_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

// Covers the early returns of run_devhost. On its normal path end_of_program has already run, so
// it must bear a second call.
EndOnReturn::~EndOnReturn() { core_.end_of_program(); }

// Any value containing "ipc" turns the log on, for example "http,ipc"; case matters.
bool ipc_log_enabled() {
  const char* v = std::getenv("TARNIK_LOG");
  return v && std::strstr(v, "ipc");
}

// Control bytes become '?', so a command name cannot start a log line of its own. The cast keeps
// bytes from 0x80 up, and so UTF-8 text, where char is signed.
void log_ipc(std::string_view cmd) {
  std::string line = "[IPC] ";
  for (char c : cmd) line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  line += "\n";
  std::fputs(line.c_str(), stderr);
}

// Returns only on failure, with the text of the last error. The pointers in cargv point into
// argv's strings, so argv must not change once they are taken.
std::string exec_program_again() {
  auto argv = platform::own_command_line();
  if (argv.empty()) argv.emplace_back("tarnik");
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const auto& installed = installed_program_path();
  // A successful execv does not return, so reaching the next call means this one failed or no
  // installed path is known.
  if (!installed.empty()) ::execv(installed.c_str(), cargv.data());
  ::execv("/proc/self/exe", cargv.data());
  return std::strerror(errno);
}

}  // namespace detail

namespace {

using SecondInstanceFn = std::function<void(const AppHandle&, std::vector<std::string>, std::string)>;

// A value of another type counts as missing, so {"url": 5} gives nullopt just as {} does.
std::optional<std::string> str_arg(const Json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

Plugin opener_plugin() {
  Plugin p;
  p.name = "opener";
  p.commands["open_url"] = [](Invoke&& call) {
    auto url = str_arg(call.args, "url");
    if (!url)
      return call.reply.reject(
          "invalid args `url` for command `open_url`: command open_url missing required key url");
    auto r = detail::open_external_url(call.app.context().acl.get(), *url);
    if (!r) return call.reply.reject(r.error());
    call.reply.resolve(nullptr);
  };
  return p;
}

Plugin process_plugin() {
  Plugin p;
  p.name = "process";
  p.commands["exit"] = [](Invoke&& call) {
    int code = 0;
    if (call.args.is_object()) {
      // Only an integer is taken: {"code": 3} exits with 3, while "3" or 2.5 leaves 0.
      auto it = call.args.find("code");
      if (it != call.args.end() && it->is_number_integer()) code = it->get<int>();
    }
    // Answered first, because the exit begins the end of the program.
    call.reply.resolve(nullptr);
    call.app.exit(code);
  };
  p.commands["restart"] = [](Invoke&& call) {
    call.reply.resolve(nullptr);
    call.app.restart();
  };
  return p;
}

Plugin notification_plugin() {
  // Only the name is set: no commands and no start hook.
  Plugin p;
  p.name = "notification";
  return p;
}

Plugin autostart_plugin(std::vector<std::string> launch_args) {
  Plugin p;
  p.name = "autostart";
  p.commands["enable"] = [launch_args](Invoke&& call) {
    auto file = platform::autostart_entry(call.app.context().config.identifier);
    if (!file) return call.reply.reject("Otomatik başlatma ayarlanamadı: " + file.error());
    auto r = platform::write_autostart_entry(*file, call.app.context().config.product_name, launch_args);
    if (!r) return call.reply.reject(r.error());
    call.reply.resolve(nullptr);
  };
  p.commands["disable"] = [](Invoke&& call) {
    auto file = platform::autostart_entry(call.app.context().config.identifier);
    if (!file) return call.reply.reject("Otomatik başlatma kapatılamadı: " + file.error());
    std::error_code ec;
    // A file that is already gone is not an error here, so disabling twice succeeds.
    fs::remove(*file, ec);
    if (ec) return call.reply.reject("Otomatik başlatma kapatılamadı: " + ec.message());
    call.reply.resolve(nullptr);
  };
  p.commands["is_enabled"] = [](Invoke&& call) {
    auto file = platform::autostart_entry(call.app.context().config.identifier);
    std::error_code ec;
    // Never rejects: an entry path that cannot be found, or a failed file check, reads as false.
    call.reply.resolve(file && fs::is_regular_file(*file, ec));
  };
  return p;
}

Plugin single_instance_plugin(
    std::function<void(const AppHandle&, std::vector<std::string>, std::string)> on_second_instance) {
  Plugin p;
  p.name = "single-instance";
  // Shared, so the start hook and each later delivery use one function object instead of copies of
  // it.
  auto callback = std::make_shared<SecondInstanceFn>(std::move(on_second_instance));
  p.on_start = [callback](const AppHandle& app) {
    return platform::take_single_instance(
        app.context().config.identifier, [app, callback](std::vector<std::string> argv, std::string cwd) {
          // Later copies' command lines reach the callback on the GTK main thread.
          platform::run_on_main_loop([app, callback, argv = std::move(argv), cwd = std::move(cwd)]() mutable {
            if (*callback) (*callback)(app, std::move(argv), std::move(cwd));
          });
        });
  };
  return p;
}

}  // namespace tarnik::shell
