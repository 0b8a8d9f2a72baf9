// The program's end: the shut-down routine on a real store, and the bounds that keep a task at
// work from keeping the process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "lib/app.h"
#include "lib/core_state.h"
#include "lib/runtime.h"
#include "shell/plugins_internal.h"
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

  EXPECT_TRUE(shut_down(*state, std::chrono::steady_clock::now() + 1s));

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
  EXPECT_TRUE(shut_down(*state, std::chrono::steady_clock::now() + 1s));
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
  EXPECT_TRUE(shut_down(*state, std::chrono::steady_clock::now() + 1s));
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
