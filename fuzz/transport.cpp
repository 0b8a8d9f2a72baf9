// The text of one page call ({"cmd", "args"}) read as the hosts read it and routed through the
// real core (set-up hook, command access, dispatcher) on a fresh store in a temporary folder.
// Every accepted call must be answered once, with a JSON value or a non-empty error text, and
// the store must stay sound.
//
// Nothing leaves the machine: every internet connection is turned to 127.0.0.1 port 1 (no
// listener), every name resolves to 127.0.0.1, and child processes (printing, lpstat, the
// browser) cannot start.
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <string>

#include "check.h"
#include "lib/app.h"
#include "lib/core_state.h"
#include "shell/shell.h"
#include "util/json.h"
#include "util/panic.h"

namespace {

namespace fs = std::filesystem;
using tarnik::fuzz::check;

// ---- the guards -----------------------------------------------------------------------------

sockaddr_in nowhere() {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(1);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int connect(int fd, const sockaddr* addr, socklen_t len) {
  using Fn = int (*)(int, const sockaddr*, socklen_t);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "connect"));
  if (addr && (addr->sa_family == AF_INET || addr->sa_family == AF_INET6)) {
    if (addr->sa_family == AF_INET6) {
      errno = ENETUNREACH;
      return -1;
    }
    const sockaddr_in to = nowhere();
    return real(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  return real(fd, addr, len);
}

extern "C" __attribute__((visibility("default"))) int getaddrinfo(const char*, const char* service,
                                                                  const addrinfo* hints, addrinfo** res) {
  using Fn = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "getaddrinfo"));
  addrinfo h{};
  if (hints) h = *hints;
  h.ai_family = AF_INET;
  h.ai_flags |= AI_NUMERICHOST;
  return real("127.0.0.1", service, &h, res);
}

extern "C" __attribute__((visibility("default"))) int posix_spawnp(pid_t*, const char*,
                                                                   const posix_spawn_file_actions_t*,
                                                                   const posix_spawnattr_t*, char* const[],
                                                                   char* const[]) {
  return ENOENT;
}

extern "C" __attribute__((visibility("default"))) int posix_spawn(pid_t*, const char*,
                                                                  const posix_spawn_file_actions_t*,
                                                                  const posix_spawnattr_t*, char* const[],
                                                                  char* const[]) {
  return ENOENT;
}

namespace {

// ---- the core -------------------------------------------------------------------------------

class QuietHost : public tarnik::shell::Host {
 public:
  void deliver_event(const std::string&, const std::string&) override {}
  void exit(int) override {}
  void restart() override {}
  void focus_main_window() override {}
  std::optional<tarnik::OJson> window_query(std::string_view, const tarnik::Json&) override {
    return std::nullopt;
  }
};

struct Harness {
  fs::path root;
  fs::path store;
  QuietHost host;
  std::shared_ptr<tarnik::shell::AppCore> core;
};

Harness* g = nullptr;

void put_env(const char* key, const fs::path& value) { setenv(key, value.c_str(), 1); }

void write_services(const fs::path& config_home) {
  fs::create_directories(config_home / "tarnik");
  std::ofstream f(config_home / "tarnik" / "services.json");
  const char* nowhere_origin = "http://127.0.0.1:1";
  tarnik::OJson s = tarnik::OJson::object();
  for (const char* key : {"oauth_consent_origin", "oauth_token_origin", "drive_upload_origin",
                          "trendyol_origin", "hepsiburada_origin", "n11_origin"})
    s[key] = nowhere_origin;
  s["oauth_client_id"] = "fuzz";
  s["oauth_client_secret"] = "fuzz";
  s["update_endpoint"] = "";
  s["update_pubkey"] = "";
  f << s.dump();
}

void integrity_check() {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(g->store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return;  // reset_database may have just removed it; the next check sees the new one
  }
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* st = nullptr;
  std::string verdict;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      if (!verdict.empty()) verdict += "; ";
      verdict += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  check(verdict.empty() || verdict == "ok", "the store passes PRAGMA integrity_check", verdict);
}

// Calls that would reach past this process whatever their arguments: the link opener and the
// cloud sign-in (which opens the browser and waits for its redirect).
bool left_out(const std::string& cmd) {
  return cmd.rfind("plugin:opener|", 0) == 0 || cmd == "authenticate_cloud";
}

struct Answer {
  bool ok = false;
  std::string json;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tarnik::set_panic_hook([](const tarnik::PanicInfo& info) {
    tarnik::fuzz::broken("no command body panics", tarnik::describe_panic(info));
  });
  std::string tmpl = (fs::temp_directory_path() / "tarnik-fuzz-XXXXXX").string();
  check(mkdtemp(tmpl.data()) != nullptr, "a temporary folder can be made");
  g = new Harness;
  g->root = tmpl;
  // A clean end takes the folder away; a broken property leaves it for a look.
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g->root, ec);
  });
  put_env("HOME", g->root);
  put_env("XDG_DATA_HOME", g->root / "data");
  put_env("XDG_CONFIG_HOME", g->root / "config");
  put_env("XDG_CACHE_HOME", g->root / "cache");
  put_env("TMPDIR", g->root);
  put_env("TARNIK_DIALOG_LOG", g->root / "dialogs.log");
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (g->root / "no-bus").string()).c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  write_services(g->root / "config");

  tarnik::shell::Builder builder = tarnik::build_app();
  g->core = builder.build(tarnik::build_context_on_thread(), &g->host, /*run_start_hooks=*/false);
  check(g->core != nullptr, "the core is built");
  auto state = g->core->handle().state<tarnik::CoreState>();
  check(state != nullptr, "the set-up hook manages the state");
  g->store = state->app_data_dir / "tarnik.db";
  // The scale reader would open a serial device; its frames have a target of their own.
  state->scale.stop();
  std::fprintf(stderr, "transport: store %s\n", g->store.c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static unsigned long runs = 0;
  const std::string text(tarnik::fuzz::as_text(data, size));

  // Read as the hosts read it; a text they refuse never reaches the core.
  auto parsed = tarnik::shell::parse_call(text);
  auto* read = std::get_if<tarnik::shell::Invoke>(&parsed);
  if (!read) return 0;
  tarnik::shell::Invoke call = std::move(*read);
  if (left_out(call.cmd)) return 0;
  call.app = g->core->handle();

  auto promise = std::make_shared<std::promise<Answer>>();
  auto answered = promise->get_future();
  auto count = std::make_shared<std::atomic<int>>(0);
  call.reply = tarnik::shell::Reply([promise, count](bool ok, std::string json) {
    if (count->fetch_add(1) == 0) promise->set_value({ok, std::move(json)});
  });
  g->core->route(std::move(call));
  const Answer a = answered.get();

  tarnik::Json value = tarnik::Json::parse(a.json, nullptr, false);
  check(!value.is_discarded(), "an answer is JSON text", a.json);
  if (!a.ok) {
    check(value.is_string(), "a refusal is an error text", a.json);
    const auto& why = value.get_ref<const std::string&>();
    check(!why.empty(), "a refusal says why");
    check(why != tarnik::shell::kDroppedCallText, "no call ends without its body's answer", text);
  }
  check(count->load() == 1, "a call is answered once");

  if (++runs % 512 == 0) integrity_check();
  return 0;
}
