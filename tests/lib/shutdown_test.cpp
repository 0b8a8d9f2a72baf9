// The program's end: the shut-down routine on a real store, and the bounds that keep a task at
// work from keeping the process.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "lib/app.h"
#include "lib/core_state.h"
#include "lib/runtime.h"
#include "shell/plugins_internal.h"
#include "shell/shell.h"
#include "support/held_store.h"
#include "support/store.h"

namespace tarnik::test {
namespace {

using namespace std::chrono_literals;

std::uintmax_t wal_size(const std::filesystem::path& dir) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(dir / "tarnik.db-wal", ec);
  return ec ? 0 : n;
}

class ShutDown : public StoreTest {};

TEST_F(ShutDown, the_close_folds_the_log_into_the_file_and_every_later_lock_answers_the_closed_text) {
  ok("save_category",
     Json{{"category", {{"id", ""}, {"name", "İçecek"}, {"icon", nullptr}, {"color", nullptr}}}});
  ASSERT_GT(wal_size(tmp.path()), 0u) << "the write should still sit in the log";
  // While the log holds it, the file alone lacks the new row (a fresh store's file lacks even
  // the tables).
  EXPECT_NE(
      file_rows(tmp.path() / "tarnik.db", "SELECT count(*) FROM product_categories WHERE name = 'İçecek'"),
      "1\n");

  EXPECT_TRUE(shut_down(*state, std::chrono::steady_clock::now() + 30s));

  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "tarnik.db-wal"));
  EXPECT_EQ(
      file_rows(tmp.path() / "tarnik.db", "SELECT count(*) FROM product_categories WHERE name = 'İçecek'"),
      "1\n");
  EXPECT_EQ(file_rows(tmp.path() / "tarnik.db", "SELECT id, role_id FROM users"), "admin|root\n");
  auto g = state->db->lock();
  ASSERT_FALSE(g.ok());
  EXPECT_EQ(g.error(), kStoreClosedText);
  // A command, and a second shut-down, find the store gone and touch nothing.
  EXPECT_EQ(fails("get_categories"), kStoreClosedText);
  EXPECT_TRUE(shut_down(*state, std::chrono::steady_clock::now() + 30s));
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "tarnik.db-wal"));
}

// A poisoned lock still closes: the log goes into the file; the sign-in copy is not written.
TEST_F(ShutDown, a_poisoned_store_is_closed_too) {
  ok("save_category",
     Json{{"category", {{"id", ""}, {"name", "Süt"}, {"icon", nullptr}, {"color", nullptr}}}});
  try {
    auto g = state->db->lock();
    throw std::runtime_error("a task failed inside");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(state->db->poisoned());
  EXPECT_TRUE(shut_down(*state, std::chrono::steady_clock::now() + 30s));
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "tarnik.db-wal"));
  EXPECT_EQ(file_rows(tmp.path() / "tarnik.db", "SELECT count(*) FROM product_categories WHERE name = 'Süt'"),
            "1\n");
  EXPECT_EQ(state->db->lock().error(), kStoreClosedText);
}

// The child of the test below: a store, a task that never ends (as a terminal that holds a
// payment keeps its worker), the shut-down, and the process's end.
[[noreturn]] void shut_down_with_a_task_at_work(const std::filesystem::path& dir) {
  auto opened = db::Database::init_database(dir, "x");
  if (!opened) std::_Exit(2);
  CoreState state;
  state.db = std::make_shared<DbMutex>(std::move(opened).value());
  struct Gate {
    std::mutex mu;
    std::condition_variable cv;
  };
  auto gate = std::make_shared<Gate>();
  auto at_work = std::make_shared<std::atomic<bool>>(false);
  runtime::spawn([gate, at_work] {
    std::unique_lock l(gate->mu);
    *at_work = true;
    gate->cv.wait(l, [] { return false; });
  });
  // A task not begun yet would never run at all.
  if (!eventually([&] { return at_work->load(); })) std::_Exit(3);
  const auto started = std::chrono::steady_clock::now();
  const bool ended = shut_down(state, started + 200ms);
  const auto took = std::chrono::steady_clock::now() - started;
  auto lock = state.db->lock();
  const bool closed = !lock.ok() && lock.error() == kStoreClosedText;
  const bool folded = !std::filesystem::exists(dir / "tarnik.db-wal");
  std::fprintf(stderr, "ended=%d closed=%d folded=%d quick=%d\n", ended, closed, folded, took < 2s);
  std::exit(end_with(7));
}

// The shut-down gives a task at work until its time, then closes the store all the same; the
// process then ends at once instead of waiting for the task.
TEST(ShutDownBound, a_task_still_at_work_does_not_keep_the_process) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir tmp;
  EXPECT_EXIT(shut_down_with_a_task_at_work(tmp.path()), testing::ExitedWithCode(7),
              "ended=0 closed=1 folded=1 quick=1");
}

// The child of the test below: the program's core served by the real dev host on a store
// whose write lock another program holds while a save waits for it. The summary line goes to
// stderr, for the parent to read.
[[noreturn]] void save_held_across_the_quit(const std::filesystem::path& home) {
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  const auto dir = home / "data" / "com.tarnik.quorvex";
  // The ready line names the port: stdout goes to a pipe that is read here.
  int out[2];
  if (pipe(out) != 0 || dup2(out[1], STDOUT_FILENO) < 0) std::_Exit(2);

  std::promise<std::shared_ptr<CoreState>> managed;
  shell::Plugin probe;
  probe.name = "probe";
  probe.setup = [&managed](const shell::AppHandle& app) { managed.set_value(app.state<CoreState>()); };
  shell::Builder builder = build_app();
  builder.plugin(std::move(probe));
  std::atomic<int> host_code{-1};
  std::thread host([&] {
    auto r = shell::run_devhost(builder, build_context_on_thread(), {0, "t"});
    host_code = r ? *r : 100;
  });
  auto state = managed.get_future().get();
  FILE* printed = fdopen(out[0], "r");
  char line[256];
  int port = 0;
  while (printed && port == 0 && std::fgets(line, sizeof line, printed)) {
    if (std::sscanf(line, "devhost: http://127.0.0.1:%d/", &port) != 1) port = 0;
  }
  if (port == 0) std::_Exit(3);

  // Another program takes the store's write lock, and the save waits for it for as long as it
  // is held here: neither the store's own busy wait nor the time the steps below take decides.
  HeldWrite other(*state->db, dir / "tarnik.db");
  auto post = [port](std::string body) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60, 0);
    auto r = c.Post("/__ipc", {{"X-Tarnik-Token", "t"}}, body, "application/json");
    return r ? r->body : std::string("<no answer>");
  };
  std::string saved, queued;
  std::atomic<bool> save_answered{false};
  std::thread save([&] {
    saved = post(
        R"({"cmd":"save_category","args":{"category":{"id":"","name":"Çay","icon":null,"color":null}}})");
    save_answered = true;
  });
  if (!other.wait_writing()) std::_Exit(5);
  std::thread behind([&] { queued = post(R"({"cmd":"get_db_status"})"); });
  // Once the quit has begun, the call behind the save is refused, and the save still waits.
  kill(getpid(), SIGTERM);
  behind.join();
  // The quit has stopped the calls, and the save still tries its write after that, unanswered:
  // it used to be told it failed here.
  const bool held = other.wait_writing() && !save_answered.load();
  other.release();
  save.join();
  host.join();
  const Json answer = Json::parse(saved, nullptr, false);
  const bool saved_ok = answer.is_object() && answer.value("ok", false);
  std::fprintf(
      stderr, "saved=%d held=%d queued=%s stored=%s code=%d\n", saved_ok, held, queued.c_str(),
      file_rows(dir / "tarnik.db", "SELECT count(*) FROM product_categories WHERE name = 'Çay'").c_str(),
      host_code.load());
  std::fflush(nullptr);
  std::_Exit(0);
}

// A save at work when the quit begins gets its own answer from the dev host, and what it wrote
// is in the file; a call queued behind it is told the program is ending.
TEST(ShutDownDevHost, a_save_held_by_another_programs_lock_across_sigterm_answers_for_itself) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir home;
  std::filesystem::create_directories(home.path() / "data");
  std::filesystem::create_directories(home.path() / "config");
  EXPECT_EXIT(save_held_across_the_quit(home.path()), testing::ExitedWithCode(0),
              "saved=1 held=1 "
              "queued=\\{\"ok\":false,\"error\":\"Veritabanı kapatıldı; program kapanıyor.\"\\} "
              "stored=1\n code=0");
}

// The child of the test below: a shut-down state whose scale reader is still at work or never
// ran, then the process's end as main ends it.
[[noreturn]] void end_with_the_scale_reader(bool at_work) {
  // Runs only when the process ends through exit(), with its static destructors.
  std::atexit([] { std::_Exit(9); });
  CoreState state;
  if (at_work) {
    auto in_sink = std::make_shared<std::atomic<bool>>(false);
    // The built-in port opens nowhere here: the reader tells it at once, and its event never
    // gets away (as one stuck on its way out).
    state.scale.start_with_sink([in_sink](std::string_view, const OJson&) {
      *in_sink = true;
      for (;;) std::this_thread::sleep_for(1h);
    });
    if (!eventually([&] { return in_sink->load(); })) std::_Exit(3);
  }
  shut_down(state, std::chrono::steady_clock::now() + 200ms);
  std::exit(end_with(7));
}

// A scale reader still at work keeps the process from its static destructors, as a task of the
// run-time does; with none left, main returns.
TEST(ShutDownBound, a_scale_reader_still_at_work_ends_the_process_at_once) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(end_with_the_scale_reader(true), testing::ExitedWithCode(7), "");
  EXPECT_EXIT(end_with_the_scale_reader(false), testing::ExitedWithCode(9), "");
}

[[noreturn]] void stuck_under_a_bound() {
  shell::detail::QuitBound bound(100ms, [] { std::_Exit(5); });
  for (;;) ::pause();  // as an end that waits for a lock a print never gives back
}

// Whatever holds the program up past the quit's bound, the bound ends the process.
TEST(ShutDownBound, the_quit_bound_ends_a_process_whose_end_is_stuck) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(stuck_under_a_bound(), testing::ExitedWithCode(5), "the quit reached its bound");
  // Dropped in time, it ends nothing.
  {
    shell::detail::QuitBound bound(30s, [] { std::_Exit(5); });
  }
}

}  // namespace
}  // namespace tarnik::test
