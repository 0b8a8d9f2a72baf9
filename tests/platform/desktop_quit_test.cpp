// The program's quit in the real window: the real application (build_app) with a page of the
// test's own.
//  - A card payment held by a loopback terminal on 127.0.0.2, then SIGTERM, in this process.
//  - Every way a shop's PC ends the program (signals of a logout or a power-off, the X server
//    ending, a restart before them), each case with the window in a process and under an X
//    server of its own, which the case can end alone.
//  - The dev host's own ways out.
// The desktop smoke test runs the window's; elsewhere they are skipped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app_context/app_context.h"
#include "app_context/services.h"
#include "app_settings/app_settings.h"
#include "db/database.h"
#include "lib/app.h"
#include "lib/dispatcher.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "support/held_store.h"
#include "support/held_terminal.h"
#include "support/loopback.h"
#include "support/processes.h"
#include "support/store.h"
#include "support/support.h"

namespace tarnik {
namespace {

using namespace std::chrono_literals;

bool desktop_tests_enabled() { return std::getenv("DISPLAY") && std::getenv("TARNIK_DESKTOP_TESTS"); }

class TestPage : public shell::AssetProvider {
 public:
  explicit TestPage(std::string html) : html_(std::move(html)) {}
  std::optional<shell::Asset> get(std::string_view path) const override {
    if (path != "/index.html") return std::nullopt;
    return shell::Asset{"/index.html", "text/html", html_};
  }
  std::vector<std::string> keys() const override { return {"/index.html"}; }
  std::vector<std::string> csp_hashes(std::string_view) const override { return {}; }

 private:
  std::string html_;
};

// A store in the data folder with the terminal's address in the settings, as the hardware tab
// saves it.
void store_with_the_terminal(const std::filesystem::path& data, std::uint16_t port) {
  auto opened = db::Database::init_database(data, app_context::service_config().initial_admin_password);
  ASSERT_TRUE(opened) << opened.error();
  auto settings = opened->get_app_settings();
  ASSERT_TRUE(settings) << settings.error();
  settings->pos_enabled = true;
  settings->pos_ip = "127.0.0.2";
  settings->pos_port = port;
  ASSERT_TRUE(opened->save_app_settings(*settings));
}

constexpr const char* kPayingPage = R"HTML(<!doctype html>
<html><head><meta charset="UTF-8"></head><body><script>
"use strict";
const item = { product_id: "P1", quantity: 2, unit_price: 12.5, tax_amount: 2.27, total_price: 25 };
window.__tarnik_ipc.invoke("start_payment", { sale: { branch_id: "main", user_id: "admin", customer_id: null,
  items: [item], total_amount: 25, discount_amount: 0, payment_method: "CREDIT_CARD" } });
</script></body></html>)HTML";

TEST(DesktopBridge,
     a_quit_while_the_terminal_holds_a_payment_ends_before_its_bound_and_leaves_it_asked_in_the_file) {
  if (!desktop_tests_enabled()) GTEST_SKIP() << "run by the desktop smoke test, under Xvfb";
  test::TempDir dir;
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  test::HeldTerminal terminal;
  ASSERT_TRUE(terminal.ok());

  shell::Context ctx = app_context::build_context(app_context::embedded_assets());
  const auto data = dir.path() / ctx.config.identifier;
  const auto store = data / "tarnik.db";
  ASSERT_NO_FATAL_FAILURE(store_with_the_terminal(data, terminal.port()));
  ctx.assets = std::make_shared<TestPage>(kPayingPage);

  // SIGTERM once the terminal holds the payment (or after a minute, to end a stuck test).
  std::atomic<bool> done{false};
  std::chrono::steady_clock::time_point sent{};
  std::thread quitter([&] {
    for (int i = 0; i < 6000 && !done && !terminal.requested(); ++i) std::this_thread::sleep_for(10ms);
    sent = std::chrono::steady_clock::now();
    ::kill(::getpid(), SIGTERM);
  });
  auto code = shell::run_window(build_app(), std::move(ctx));
  const auto ended = std::chrono::steady_clock::now();
  done = true;
  quitter.join();
  const auto took = ended - sent;

  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0);
  ASSERT_TRUE(terminal.requested()) << "the terminal never got the payment";
  std::fprintf(stderr, "quit with a held payment: %lld ms\n",
               static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  // In time means before the quit's own bound, which would end this process unreturned; the
  // time itself is only reported, since a loaded machine may take longer to tear the window down.
  // The file alone holds the payment, still asked: the log was folded in and is gone.
  EXPECT_EQ(test::file_rows(store, "SELECT state, outcome, sale_id FROM payments"), "asked|<null>|<null>\n");
  std::error_code ec;
  EXPECT_EQ(std::filesystem::exists(data / "tarnik.db-wal", ec)
                ? std::filesystem::file_size(data / "tarnik.db-wal")
                : 0u,
            0u);

  // The next start (the same set-up, no window) reports it asked with no verdict.
  auto again = build_app().build(app_context::build_context(app_context::embedded_assets()), nullptr,
                                 /*run_start_hooks=*/false);
  ASSERT_TRUE(again);
  auto open = test::call(*again, "get_open_payment");
  ASSERT_TRUE(open.ok) << open.json;
  const Json view = open.value();
  EXPECT_EQ(view.value("state", ""), "asked") << open.json;
  EXPECT_FALSE(view.value("waiting", true)) << open.json;
  EXPECT_TRUE(view["outcome"].is_null()) << open.json;
  again->end_of_program();
}

// ---- every way out, each window in a process and under an X server of its own -------------

using Clock = std::chrono::steady_clock;

// What the child's page does: saves a category named after the process's generation, then
//  "saved"    asks for the categories (the sign the test waits for);
//  "task"     asks the terminal for its test, which it holds, and the categories;
//  "restart"  asks for a restart in the first generation, and the categories in the second;
//  "box"      as "saved", while an error box of the main thread is open;
//  "panic"    as "saved", then a synchronous command that throws: its panic box is posted to the
//             main loop from the delivery thread, which waits for it.
std::string quit_page(const std::string& kind, int generation) {
  std::string js = "const ipc = window.__tarnik_ipc;\n(async () => {\n";
  js += "  await ipc.invoke(\"save_category\", { category: { id: \"\", name: \"Kapanış " +
        std::to_string(generation) + "\", icon: null, color: null } });\n";
  if (kind == "task") js += "  ipc.invoke(\"test_pos_terminal\", {});\n";
  if (kind == "restart" && generation == 1) {
    js += "  await ipc.invoke(\"plugin:process|restart\", {});\n";
  } else {
    js += "  await ipc.invoke(\"get_categories\", {});\n";
  }
  if (kind == "panic") js += "  ipc.invoke(\"quit_test_throws\", {});\n";
  js += "})();\n";
  return "<!doctype html>\n<html><head><meta charset=\"UTF-8\"></head><body><script>\n\"use strict\";\n" +
         js + "</script></body></html>";
}

constexpr const char* kShown = "[IPC] get_categories\n";

// The child's side of the cases below: the window with the case's page; the process then ends
// as the program's does.
TEST(QuitChild, runs_the_window_of_one_case) {
  const char* kind = std::getenv("TARNIK_QUIT_PAGE");
  if (!kind) GTEST_SKIP() << "started by the cases of DesktopQuit";
  const char* before = std::getenv("TARNIK_QUIT_GENERATION");
  const int generation = (before ? std::atoi(before) : 0) + 1;
  ::setenv("TARNIK_QUIT_GENERATION", std::to_string(generation).c_str(), 1);
  shell::Context ctx = app_context::build_context(app_context::embedded_assets());
  ctx.assets = std::make_shared<TestPage>(quit_page(kind, generation));
  if (std::string(kind) == "box") {
    platform::run_on_main_loop([] { platform::show_error_dialog("Deneme", "Bu kutu açık kalır."); });
  }
  shell::Builder app = build_app();
  if (std::string(kind) == "panic") {
    set_panic_hook(panic_dialog_hook);  // as the program's run does
    app.invoke_handler([](shell::Invoke&& call) {
      if (call.cmd == "quit_test_throws") throw std::runtime_error("a command's fault");
      return invoke_handler(std::move(call));
    });
  }
  auto code = shell::run_window(app, std::move(ctx));
  if (!code) std::fprintf(stderr, "run_window: %s\n", code.error().c_str());
  std::fflush(nullptr);
  std::exit(end_with(code ? *code : 1));
}

enum class Act { term, hup, end_x, pause, hup_is_ignored, none_blocked };

// `argv` started by a parent that blocks the signals named in `blocked` ("SIGTERM,SIGHUP"; the
// mask outlives exec) and, where `file_size_limit` is not 0, limits the size of any file the
// program writes (RLIMIT_FSIZE) with SIGXFSZ ignored: a write past it fails as on a full disk.
// The parent is a Python process; it puts SIGPIPE back to its default, which Python ignores.
std::vector<std::string> from_a_parent(std::vector<std::string> argv, const std::string& blocked,
                                       std::uintmax_t file_size_limit = 0) {
  static constexpr const char* kParent = R"PY(
import os, resource, signal, sys
blocked, limit = sys.argv[1], int(sys.argv[2])
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
signal.signal(signal.SIGXFSZ, signal.SIG_IGN if limit else signal.SIG_DFL)
if limit:
    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
if blocked:
    signal.pthread_sigmask(signal.SIG_BLOCK, {getattr(signal, name) for name in blocked.split(",")})
os.execvp(sys.argv[3], sys.argv[3:])
)PY";
  argv.insert(argv.begin(), {"python3", "-c", kParent, blocked, std::to_string(file_size_limit)});
  return argv;
}

std::filesystem::path proc_status(pid_t pid) { return "/proc/" + std::to_string(pid) + "/status"; }

// Whether a signal set ("SigIgn", "SigBlk") of a process's or a thread's status file holds the signal.
bool has_signal(const std::filesystem::path& status_file, const std::string& set, int sig) {
  const std::string status = test::read_file(status_file);
  const auto at = status.find(set + ":\t");
  if (at == std::string::npos) return false;
  const auto bits = std::stoull(status.substr(at + set.size() + 2, 16), nullptr, 16);
  return (bits >> (sig - 1)) & 1u;
}

// Whether a top-level window of the display carries the title, as xwininfo lists them.
bool has_window_titled(const std::string& display, const std::string& title) {
  const std::string command = "xwininfo -display " + display + " -root -tree 2>/dev/null";
  FILE* list = ::popen(command.c_str(), "r");
  if (!list) return false;
  std::string text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, list)) > 0;) text.append(buf, n);
  ::pclose(list);
  return text.find(" \"" + title + "\": ") != std::string::npos;
}

struct WayOut {
  const char* name;
  const char* page;
  std::vector<Act> acts;
  std::vector<int> codes;  // the exit codes it may end with
  bool nohup = false;      // started with SIGHUP ignored
};

void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }

class DesktopQuit : public testing::TestWithParam<WayOut> {};

// The row saved just before the end is in tarnik.db alone, and no log with content is left,
// whichever way the program ended; a restart's new program still ends so.
TEST_P(DesktopQuit, the_program_ends_before_its_bound_and_tarnik_db_alone_holds_the_row_saved_just_before) {
  if (!std::getenv("TARNIK_DESKTOP_TESTS")) GTEST_SKIP() << "run by the desktop smoke test";
  const WayOut& way = GetParam();
  test::TempDir dir;
  test::HeldTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  const auto data =
      dir.path() / "data" / app_context::build_context(app_context::embedded_assets()).config.identifier;
  ASSERT_NO_FATAL_FAILURE(store_with_the_terminal(data, terminal.port()));
  test::private_dir(dir.path() / "run");

  test::XServer x(dir.path() / "x.log");
  ASSERT_FALSE(x.display().empty()) << test::read_file(dir.path() / "x.log");
  const bool box = std::string(way.page) == "box" || std::string(way.page) == "panic";
  std::vector<std::string> env = {
      "DISPLAY=" + x.display(),
      "GDK_BACKEND=x11",
      "XDG_DATA_HOME=" + (dir.path() / "data").string(),
      "XDG_CONFIG_HOME=" + (dir.path() / "config").string(),
      "XDG_CACHE_HOME=" + (dir.path() / "cache").string(),
      "XDG_RUNTIME_DIR=" + (dir.path() / "run").string(),
      "TARNIK_LOG=ipc",
      "TARNIK_QUIT_PAGE=" + std::string(way.page),
      "TARNIK_QUIT_GENERATION=0",
      "ASAN_OPTIONS=detect_leaks=0",
      // Any box but the case's own would be a failure; it goes to the log instead of waiting.
      "TARNIK_DIALOG_LOG=" + (box ? std::string() : (dir.path() / "dialogs.jsonl").string()),
  };
  std::vector<std::string> argv = {std::filesystem::read_symlink("/proc/self/exe").string(),
                                   "--gtest_filter=QuitChild.runs_the_window_of_one_case"};
  if (way.nohup) argv.insert(argv.begin(), "nohup");
  test::Child child(argv, test::environment_with(env));
  ASSERT_GT(child.pid(), 0);
  ASSERT_TRUE(test::eventually([&] { return child.said(kShown); }, std::chrono::seconds(120)))
      << child.output();
  if (std::string(way.page) == "task") {
    ASSERT_TRUE(test::eventually([&] { return terminal.requested(); })) << "the terminal never got the test";
  }
  if (std::string(way.page) == "panic") {
    ASSERT_TRUE(test::eventually([&] { return has_window_titled(x.display(), "Kritik Hata (Panic)"); }))
        << "the panic box never showed\n"
        << child.output();
  }

  const auto began = Clock::now();
  for (Act act : way.acts) {
    switch (act) {
      case Act::term:
        ::kill(child.pid(), SIGTERM);
        break;
      case Act::hup:
        ::kill(child.pid(), SIGHUP);
        break;
      case Act::end_x:
        x.end();
        break;
      case Act::pause:  // the second signal comes while the first one's quit runs
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        break;
      case Act::hup_is_ignored:
        EXPECT_TRUE(has_signal(proc_status(child.pid()), "SigIgn", SIGHUP)) << "SIGHUP is not ignored";
        break;
      case Act::none_blocked:  // the window's own main does it: the smoke test starts it so
        break;
    }
  }
  const auto code = child.ended_within(std::chrono::seconds(15));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
  ASSERT_TRUE(code) << "still running after 15 s\n" << child.output();
  std::error_code ec;
  const auto wal = std::filesystem::exists(data / "tarnik.db-wal", ec)
                       ? std::filesystem::file_size(data / "tarnik.db-wal")
                       : 0;
  std::fprintf(stderr, "%s: ended after %lld ms, exit code %d, -wal %zu bytes\n", way.name,
               static_cast<long long>(took.count()), *code, static_cast<std::size_t>(wal));
  // The bound is the program's own: it says when it was reached, and the time taken on a loaded
  // machine is only reported.
  EXPECT_THAT(way.codes, testing::Contains(*code)) << child.output();
  const std::string saved = std::string(way.page) == "restart" ? "Kapanış 1\nKapanış 2\n" : "Kapanış 1\n";
  const std::string rows = "SELECT name FROM product_categories WHERE name LIKE 'Kapanış %' ORDER BY name";
  EXPECT_EQ(test::file_rows(data / "tarnik.db", rows), saved) << child.output();
  EXPECT_EQ(wal, 0u) << child.output();
  // The box keeps the loop: the quit ran on the signal's thread, not at the bound.
  if (box) {
    EXPECT_TRUE(child.said("the loop did not come back")) << child.output();
  }
  EXPECT_FALSE(child.said("the quit reached its bound")) << child.output();
  EXPECT_EQ(test::read_file(dir.path() / "dialogs.jsonl"), "");
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, DesktopQuit,
    testing::Values(
        WayOut{"SIGTERM", "saved", {Act::term}, {0}}, WayOut{"SIGHUP", "saved", {Act::hup}, {0}},
        // What a session manager sends the processes of a session that ends.
        WayOut{"SIGTERM_then_SIGHUP_at_once", "saved", {Act::term, Act::hup}, {0}},
        WayOut{"SIGTERM_twice_while_a_task_is_at_work", "task", {Act::term, Act::pause, Act::term}, {0}},
        // A power-off ends both; the one found first ends the program.
        WayOut{"SIGTERM_with_the_X_server_ended", "saved", {Act::term, Act::end_x}, {0, 1}},
        WayOut{"the_X_server_ended_alone", "saved", {Act::end_x}, {1}},
        WayOut{"SIGTERM_after_a_restart", "restart", {Act::term}, {0}},
        WayOut{"SIGHUP_after_a_restart", "restart", {Act::hup}, {0}},
        WayOut{"SIGTERM_under_nohup_which_keeps_SIGHUP_ignored",
               "saved",
               {Act::hup_is_ignored, Act::term},
               {0},
               true},
        // A loop that does not come back has its quit run a second after the signal all the
        // same, and the store closed.
        WayOut{"SIGTERM_while_a_box_of_the_main_thread_is_open", "box", {Act::term}, {0}},
        // The same with a command's panic box, which its delivery thread waits for.
        WayOut{"SIGTERM_while_the_panic_box_of_a_command_is_open", "panic", {Act::term}, {0}}),
    [](const testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

// ---- the dev host's ways out ---------------------------------------------------------------

// nullopt when no thread of the process blocks a quit signal, else the first thread found
// blocking one, by its name. glibc blocks every signal for a moment at both ends of a thread's
// life (in the thread starting it, in the new thread until it first runs, in a thread ending),
// so a thread whose mask is the full set, or all but the signal glibc keeps for itself, is read
// again until no thread's is (one that keeps such a mask fails the check at `limit`).
std::optional<std::string> thread_blocking_a_quit_signal(pid_t pid, std::chrono::milliseconds limit) {
  // The kernel never blocks SIGKILL and SIGSTOP: a full set reads without them.
  constexpr unsigned long long kAll = ~0ull & ~(1ull << (SIGKILL - 1)) & ~(1ull << (SIGSTOP - 1));
  constexpr unsigned long long kAllButSetxid = kAll & ~(1ull << (33 - 1));  // glibc's SIGSETXID
  std::optional<std::string> found;
  const bool settled = test::eventually(
      [&] {
        found.reset();
        bool in_between = false;
        std::error_code ec;
        for (const auto& task :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
          const std::string status = test::read_file(task.path() / "status");
          const auto at = status.find("SigBlk:\t");
          if (at == std::string::npos) continue;  // the thread ended meanwhile
          const auto blocked = std::stoull(status.substr(at + 8, 16), nullptr, 16);
          if ((blocked & kAll) == kAll || (blocked & kAll) == kAllButSetxid) {
            in_between = true;
            continue;
          }
          for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
            if (!found && ((blocked >> (sig - 1)) & 1u)) {
              std::string comm = test::read_file(task.path() / "comm");
              if (!comm.empty() && comm.back() == '\n') comm.pop_back();
              found =
                  "thread " + task.path().filename().string() + " (" + comm + ") blocks " + strsignal(sig);
            }
          }
        }
        return !in_between;
      },
      limit);
  if (!settled && !found) return "a thread keeps every signal blocked";
  return found;
}

// One call over a connection of its own, read to the server's close: nullopt when no byte of an
// answer came (the server no longer took calls), else whether the answer came whole, its body
// as long as its header announced.
std::optional<bool> raw_call_came_whole(int port, const std::string& body) {
  const std::string got =
      test::raw_exchange(port, "POST /__ipc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                   "\r\nX-Tarnik-Token: kapanis\r\nContent-Type: application/json\r\n"
                                   "Connection: close\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\n\r\n" + body);
  if (got.empty()) return std::nullopt;
  const auto end_of_head = got.find("\r\n\r\n");
  const auto length_at = got.find("Content-Length: ");
  if (end_of_head == std::string::npos || length_at == std::string::npos || length_at > end_of_head)
    return false;
  return got.size() - end_of_head - 4 == std::stoul(got.substr(length_at + 16));
}

// What another program's write lock holds up when the signals come.
enum class Held {
  nothing,
  // A save waits for the lock, which goes after the signals.
  save,
  // The same, and an event stream is opened before the lock goes.
  save_and_a_new_stream,
  // A save waits for the lock, which is held until the quit's bound has ended the process.
  save_past_the_bound,
};

struct HostWayOut {
  const char* name;
  std::vector<Act> acts;
  bool nohup = false;
  Held held = Held::nothing;
  // Pages keep calling through the quit.
  bool calls_keep_coming = false;
  // Started by a parent that blocks SIGTERM and SIGHUP.
  bool blocked_by_the_parent = false;
};

// The dev host the rows run: the one of this build, or the one TARNIK_DEVHOST_UNDER_TEST names
// (the release build's, whose timing differs from the sanitized one's).
std::string devhost_exe() {
  const char* other = std::getenv("TARNIK_DEVHOST_UNDER_TEST");
  return other && *other ? other : TARNIK_DEVHOST_EXE;
}

void PrintTo(const HostWayOut& w, std::ostream* os) { *os << w.name; }

class DevhostQuit : public testing::TestWithParam<HostWayOut> {};

// The dev host takes the quit signals as the window does: SIGHUP as SIGTERM, except where it was
// ignored at start, and a second signal while the quit runs does nothing, whatever the threads
// the libraries started. It ends before its bound, with tarnik.db alone holding what it saved;
// held past the bound, it ends there with kUnfinishedEndCode, having lost nothing acknowledged.
TEST_P(DevhostQuit, the_dev_host_ends_before_its_bound_or_at_it_with_code_1_and_keeps_every_saved_row) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the dev host's own run under ThreadSanitizer is not what this checks";
#endif
  const HostWayOut& way = GetParam();
  test::TempDir dir;
  test::private_dir(dir.path() / "run");
  const bool held_save = way.held != Held::nothing;
  std::vector<std::string> argv = {devhost_exe(), "--token", "kapanis"};
  // The save waits for the lock as long as this test holds it, not the store's usual 5 s.
  if (held_save) argv.insert(argv.end(), {"--store-busy-wait-ms", "600000"});
  if (way.nohup) argv.insert(argv.begin(), "nohup");
  if (way.blocked_by_the_parent) argv = from_a_parent(argv, "SIGTERM,SIGHUP");
  test::Child child(argv, test::environment_with({"XDG_DATA_HOME=" + (dir.path() / "data").string(),
                                                  "XDG_CONFIG_HOME=" + (dir.path() / "config").string(),
                                                  "XDG_RUNTIME_DIR=" + (dir.path() / "run").string(),
                                                  "TARNIK_LOG=ipc", "ASAN_OPTIONS=detect_leaks=0"}));
  ASSERT_GT(child.pid(), 0);
  const int port = test::devhost_port(child);
  ASSERT_GT(port, 0) << child.output();
  const auto post = [port](const std::string& body) {
    httplib::Client page("127.0.0.1", port);
    page.set_read_timeout(30, 0);
    auto r = page.Post("/__ipc", {{"X-Tarnik-Token", "kapanis"}}, body, "application/json");
    return r ? r->body : "<no answer: " + httplib::to_string(r.error()) + ">";
  };
  const auto value_of = [](const std::string& answer) {
    const Json j = Json::parse(answer, nullptr, false);
    return j.is_object() && j.value("ok", false) ? j["value"] : Json();
  };
  const std::string saved = post(
      R"({"cmd":"save_category","args":{"category":{"id":"","name":"Kapanış 1","icon":null,"color":null}}})");
  ASSERT_NE(saved.find("\"ok\":true"), std::string::npos) << saved;
  const auto data = dir.path() / "data" / "com.tarnik.quorvex";
  const auto product = [](const std::string& name) {
    return R"({"cmd":"save_product","args":{"product":{"id":"","branch_id":"main","barcode":null,"name":")" +
           name +
           R"(","category_id":null,"unit":"Adet","purchase_price":5,"sale_price":12,"tax_rate":20,)"
           R"("stock_quantity":100,"min_stock_level":5,"is_favorite":false,"is_active":true,"synced":false,)"
           R"("updated_at":"2026-01-01T00:00:00Z","tare_weight":0}}})";
  };

  // The sale before the held save, and the save, waiting for another connection's write lock.
  std::string sale_id, held_answer;
  std::thread held;
  std::optional<test::LockedStore> other;
  if (held_save) {
    const Json ayran = value_of(post(product("Ayran")));
    ASSERT_TRUE(ayran.is_string()) << "the product was not saved";
    const Json sale = value_of(post(
        R"({"cmd":"complete_sale","args":{"sale":{"branch_id":"main","user_id":"admin","customer_id":null,)"
        R"("items":[{"product_id":")" +
        ayran.get<std::string>() +
        R"(","quantity":2,"unit_price":12,"tax_amount":4,"total_price":24}],)"
        R"("total_amount":24,"discount_amount":0,"payment_method":"CASH"}}})"));
    ASSERT_TRUE(sale.is_string()) << "the sale was not recorded";
    sale_id = sale.get<std::string>();
    other.emplace(data / "tarnik.db");
    held = std::thread([&] { held_answer = post(product("Simit")); });
    // Routed: the quit waits for it from here on.
    const auto routed = [&] {
      const std::string o = child.output();
      std::size_t n = 0;
      for (auto at = o.find("[IPC] save_product\n"); at != std::string::npos;
           at = o.find("[IPC] save_product\n", at + 1))
        ++n;
      return n == 2;
    };
    EXPECT_TRUE(test::eventually(routed)) << child.output();
  }

  std::atomic<bool> calling{way.calls_keep_coming};
  std::atomic<int> whole{0}, cut{0};
  std::vector<std::thread> callers;
  for (int i = 0; calling && i < 4; ++i) {
    callers.emplace_back([&] {
      while (calling) {
        const auto came = raw_call_came_whole(port, R"({"cmd":"get_db_status"})");
        if (came) ++(*came ? whole : cut);
      }
    });
  }
  if (calling) {
    EXPECT_TRUE(test::eventually([&] { return whole > 40; })) << child.output();
  }

  auto began = Clock::now();
  for (Act act : way.acts) {
    switch (act) {
      case Act::term:
        ::kill(child.pid(), SIGTERM);
        break;
      case Act::hup:
        ::kill(child.pid(), SIGHUP);
        break;
      case Act::pause:  // the second signal comes while the first one's quit runs
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        break;
      case Act::hup_is_ignored: {
        EXPECT_TRUE(has_signal(proc_status(child.pid()), "SigIgn", SIGHUP)) << "SIGHUP is not ignored";
        EXPECT_EQ(thread_blocking_a_quit_signal(child.pid(), std::chrono::seconds(10)), std::nullopt);
        // A SIGHUP does nothing: a quit it began would have ended the process by its bound, so
        // past the bound the process still runs and answers.
        ::kill(child.pid(), SIGHUP);
        EXPECT_FALSE(
            test::eventually([&] { return child.ended_within(std::chrono::milliseconds(0)).has_value(); },
                             shell::kQuitBound + std::chrono::seconds(1)))
            << child.output();
        const std::string status = post(R"({"cmd":"get_db_status"})");
        EXPECT_NE(status.find("\"ok\":true"), std::string::npos) << status << "\n" << child.output();
        began = Clock::now();
        break;
      }
      case Act::none_blocked:
        EXPECT_EQ(thread_blocking_a_quit_signal(child.pid(), std::chrono::seconds(10)), std::nullopt);
        began = Clock::now();
        break;
      case Act::end_x:
        break;
    }
  }
  // The quit's bound runs from the first signal; the lock goes before it, so the steps here until
  // the ROLLBACK must stay few and short.
  if (way.held == Held::save) {
    // While the lock is held the save cannot end, and the process waits for it.
    EXPECT_FALSE(
        test::eventually([&] { return child.ended_within(std::chrono::milliseconds(0)).has_value(); },
                         std::chrono::milliseconds(500)))
        << child.output();
  }
  if (way.held == Held::save_and_a_new_stream) {
    // An event stream opened meanwhile ends at once, with the lock still held: it would keep a
    // worker the quit waits for.
    httplib::Client events("127.0.0.1", port);
    events.set_read_timeout(10, 0);
    const auto stream = events.Get("/__events?token=kapanis");
    EXPECT_TRUE(stream && stream->status == 200 && stream->body.empty())
        << (stream ? stream->body : httplib::to_string(stream.error()));
  }
  std::optional<int> past_the_bound;
  if (way.held == Held::save_past_the_bound) past_the_bound = child.ended_within(std::chrono::seconds(30));
  if (held.joinable()) {
    other->release();
    // The end is timed from here: the test's own steps since the signals are not the quit's.
    if (!past_the_bound) began = Clock::now();
    held.join();
    if (way.held == Held::save_past_the_bound) {
      // The save was never acknowledged: its connection ended with the process.
      EXPECT_EQ(held_answer.rfind("<no answer", 0), 0u) << held_answer;
    } else {
      EXPECT_TRUE(value_of(held_answer).is_string()) << held_answer;
    }
  }
  const auto code = past_the_bound ? past_the_bound : child.ended_within(std::chrono::seconds(15));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
  calling = false;
  for (auto& t : callers) t.join();
  ASSERT_TRUE(code) << "still running after 15 s\n" << child.output();
  std::fprintf(stderr, "%s: ended after %lld ms, exit code %d\n", way.name,
               static_cast<long long>(took.count()), *code);
  // Every answer begun went out whole, also those of the calls the quit refused.
  EXPECT_EQ(cut, 0) << whole << " answers came whole";
  EXPECT_EQ(
      test::file_rows(data / "tarnik.db", "SELECT name FROM product_categories WHERE name = 'Kapanış 1'"),
      "Kapanış 1\n");
  if (held_save) {
    EXPECT_EQ(test::file_rows(data / "tarnik.db", "SELECT id, total_amount FROM sales"), sale_id + "|24\n");
  }
  if (way.held == Held::save_past_the_bound) {
    // The bound cut the end short: no clean 0, and the program says why. What it acknowledged
    // is kept, in the file and its log, which the next opening folds in.
    EXPECT_EQ(*code, shell::kUnfinishedEndCode) << child.output();
    EXPECT_TRUE(child.said("tarnik: the quit reached its bound; the process ends now\n")) << child.output();
    EXPECT_EQ(test::file_rows(data / "tarnik.db", "SELECT name FROM products ORDER BY name"), "Ayran\n");
    return;
  }
  EXPECT_EQ(*code, 0) << child.output();
  // The program says when its own bound was reached; the time is only reported.
  EXPECT_FALSE(child.said("the quit reached its bound")) << child.output();
  if (held_save) {
    EXPECT_EQ(test::file_rows(data / "tarnik.db", "SELECT name FROM products ORDER BY name"),
              "Ayran\nSimit\n");
  }
  std::error_code ec;
  EXPECT_EQ(std::filesystem::exists(data / "tarnik.db-wal", ec)
                ? std::filesystem::file_size(data / "tarnik.db-wal")
                : 0u,
            0u);
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, DevhostQuit,
    testing::Values(
        HostWayOut{"SIGTERM", {Act::term}}, HostWayOut{"SIGHUP", {Act::hup}},
        HostWayOut{"SIGTERM_under_nohup_which_keeps_SIGHUP_ignored", {Act::hup_is_ignored, Act::term}, true},
        // What a logout sends, and a second SIGTERM, while the quit waits for the save.
        HostWayOut{"SIGTERM_then_SIGHUP_while_a_save_waits_for_a_lock",
                   {Act::term, Act::pause, Act::hup},
                   false,
                   Held::save},
        HostWayOut{"SIGTERM_twice_while_a_save_waits_for_a_lock",
                   {Act::term, Act::pause, Act::term},
                   false,
                   Held::save},
        HostWayOut{"an_event_stream_opened_while_the_quit_waits_for_a_save",
                   {Act::term},
                   false,
                   Held::save_and_a_new_stream},
        // Another program keeps the lock past the quit's bound.
        HostWayOut{"SIGTERM_while_a_save_waits_for_a_lock_held_past_the_bound",
                   {Act::term},
                   false,
                   Held::save_past_the_bound},
        HostWayOut{"SIGTERM_while_calls_keep_coming", {Act::term}, false, Held::nothing, true},
        // A parent's blocked mask is not kept: neither signal would come through.
        HostWayOut{"SIGTERM_from_a_parent_that_blocks_SIGTERM_and_SIGHUP",
                   {Act::none_blocked, Act::term},
                   false,
                   Held::nothing,
                   false,
                   true},
        HostWayOut{"SIGHUP_from_a_parent_that_blocks_SIGTERM_and_SIGHUP",
                   {Act::none_blocked, Act::hup},
                   false,
                   Held::nothing,
                   false,
                   true},
        // Unblocked, SIGHUP stays ignored.
        HostWayOut{"SIGTERM_under_nohup_from_a_parent_that_blocks_SIGTERM_and_SIGHUP",
                   {Act::hup_is_ignored, Act::term},
                   true,
                   Held::nothing,
                   false,
                   true}),
    [](const testing::TestParamInfo<HostWayOut>& info) { return std::string(info.param.name); });

// ---- a store that cannot close --------------------------------------------------------------

// The dev host's writes are limited in size, as a full disk would stop them: a category with an
// icon as large as the store fits in the log but not, folded in, in the file, so the quit's last
// checkpoint fails. The process ends with a code that says so and names the log left; the next
// start folds it in and ends clean.
TEST(DevhostEnd, a_store_that_cannot_close_ends_with_code_1_naming_its_log_and_the_next_start_recovers) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the dev host's own run under ThreadSanitizer is not what this checks";
#endif
  test::TempDir dir;
  test::private_dir(dir.path() / "run");
  const auto data = dir.path() / "data" / "com.tarnik.quorvex";
  const auto store = data / "tarnik.db";
  const auto wal = data / "tarnik.db-wal";
  // A store of a few MB, so the rest of what the run writes to its log is small beside it.
  {
    auto opened = db::Database::init_database(data, app_context::service_config().initial_admin_password);
    ASSERT_TRUE(opened) << opened.error();
    db::ProductCategory filler;
    filler.id = "dolgu";
    filler.name = "Dolgu";
    filler.icon = std::string(std::size_t{2} << 20, 'd');
    ASSERT_TRUE(opened->save_category(filler));
    ASSERT_TRUE(opened->close());
  }
  const auto size = std::filesystem::file_size(store);
  const std::vector<std::string> env = {"XDG_DATA_HOME=" + (dir.path() / "data").string(),
                                        "XDG_CONFIG_HOME=" + (dir.path() / "config").string(),
                                        "XDG_RUNTIME_DIR=" + (dir.path() / "run").string(),
                                        "ASAN_OPTIONS=detect_leaks=0"};
  const auto post = [](int port, const std::string& body) {
    httplib::Client page("127.0.0.1", port);
    page.set_read_timeout(30, 0);
    auto r = page.Post("/__ipc", {{"X-Tarnik-Token", "kapanis"}}, body, "application/json");
    return r ? r->body : "<no answer: " + httplib::to_string(r.error()) + ">";
  };
  const std::string icon(size, 'b');
  const std::string big =
      R"({"cmd":"save_category","args":{"category":{"id":"buyuk","name":"Büyük","icon":")" + icon +
      R"(","color":null}}})";

  {
    test::Child child(from_a_parent({devhost_exe(), "--token", "kapanis"}, "", size + size / 2),
                      test::environment_with(env));
    ASSERT_GT(child.pid(), 0);
    const int port = test::devhost_port(child);
    ASSERT_GT(port, 0) << child.output();
    const std::string saved = post(port, big);
    ASSERT_NE(saved.find("\"ok\":true"), std::string::npos) << saved.substr(0, 200) << "\n" << child.output();
    ::kill(child.pid(), SIGTERM);
    const auto code = child.ended_within(std::chrono::seconds(15));
    ASSERT_TRUE(code) << "still running after 15 s\n" << child.output();
    EXPECT_EQ(*code, shell::kUnfinishedEndCode) << child.output();
    EXPECT_TRUE(child.said("[Database] Veritabanı kapatılırken hata: ")) << child.output();
    EXPECT_TRUE(child.said("[Database] " + wal.string() +
                           " günlük dosyası kaldı; bir sonraki açılışta geri yüklenecek.\n"))
        << child.output();
    EXPECT_FALSE(child.said("the quit reached its bound")) << child.output();
    std::error_code ec;
    ASSERT_TRUE(std::filesystem::exists(wal, ec));
    EXPECT_GT(std::filesystem::file_size(wal), size);
  }

  // With room again, the next start has the category and its quit folds the log into the file.
  test::Child child({devhost_exe(), "--token", "kapanis"}, test::environment_with(env));
  ASSERT_GT(child.pid(), 0);
  const int port = test::devhost_port(child);
  ASSERT_GT(port, 0) << child.output();
  const std::string listed = post(port, R"({"cmd":"get_categories","args":{}})");
  EXPECT_NE(listed.find("\"Büyük\""), std::string::npos) << listed.substr(0, 200);
  ::kill(child.pid(), SIGTERM);
  const auto code = child.ended_within(std::chrono::seconds(15));
  ASSERT_TRUE(code) << "still running after 15 s\n" << child.output();
  EXPECT_EQ(*code, 0) << child.output();
  EXPECT_FALSE(child.said("günlük dosyası kaldı")) << child.output();
  EXPECT_EQ(
      test::file_rows(
          store,
          "SELECT name, length(icon) FROM product_categories WHERE id IN ('buyuk', 'dolgu') ORDER BY id"),
      "Büyük|" + std::to_string(size) + "\nDolgu|" + std::to_string(std::size_t{2} << 20) + "\n");
  std::error_code ec;
  EXPECT_EQ(std::filesystem::exists(wal, ec) ? std::filesystem::file_size(wal) : 0u, 0u);
}

// ---- the one end -----------------------------------------------------------------------------

// A second caller of the program's end waits for the one under way, as the loss of the display
// must before it ends the process (returning at once would cut the store's close short); the
// hook runs once, and a call from within the hook returns at once.
TEST(EndOfProgram, a_second_caller_waits_for_the_end_under_way_and_the_hook_runs_once) {
  auto core = test::make_core();
  std::mutex mu;
  std::condition_variable cv;
  bool go_on = false;
  std::atomic<int> runs{0};
  std::atomic<bool> in_hook{false}, hook_done{false};
  core->set_exit_hook([&](const shell::AppHandle& app) {
    ++runs;
    app.core()->end_of_program();
    in_hook = true;
    std::unique_lock l(mu);
    cv.wait(l, [&] { return go_on; });
    hook_done = true;
  });
  std::thread first([&] { core->end_of_program(); });
  ASSERT_TRUE(test::eventually([&] { return in_hook.load(); }));
  std::atomic<bool> second_back{false}, done_when_back{false};
  std::thread second([&] {
    core->end_of_program();
    done_when_back = hook_done.load();
    second_back = true;
  });
  EXPECT_FALSE(test::eventually([&] { return second_back.load(); }, std::chrono::milliseconds(200)));
  {
    std::lock_guard l(mu);
    go_on = true;
  }
  cv.notify_all();
  first.join();
  second.join();
  EXPECT_TRUE(done_when_back);
  core->end_of_program();
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace tarnik
