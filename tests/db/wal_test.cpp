// The write-ahead log: checkpoints run beside the sales, and what was committed stays.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "app_context/services.h"
#include "store_fixture.h"

namespace tarnik::test {
namespace {

namespace fs = std::filesystem;

db::SaleRequest ten_item_sale() {
  db::SaleRequest req;
  req.branch_id = "main";
  req.user_id = "admin";
  req.payment_method = "CASH";
  req.total_amount = 100;
  for (int i = 0; i < 10; ++i) {
    db::SaleItemRequest item;
    item.product_id = i % 2 ? "B" : "A";
    item.quantity = 1;
    item.unit_price = 10;
    item.total_price = 10;
    req.items.push_back(item);
  }
  return req;
}

// The child commits sales without end, telling each id once it is committed; "ready" follows
// once the background checkpoints have copied pages into the main file. It never closes the
// store: it is killed with SIGKILL in the middle of its writes.
[[noreturn]] void sell_until_killed(const fs::path& dir, int out) {
  auto say = [out](const std::string& line) {
    std::string l = line + "\n";
    if (write(out, l.data(), l.size()) != static_cast<ssize_t>(l.size())) _exit(4);
  };
  auto opened = db::Database::init_database(dir, app_context::service_config().initial_admin_password);
  if (!opened) _exit(2);
  std::error_code ec;
  const auto start_size = fs::file_size(dir / "tarnik.db", ec);
  const db::SaleRequest req = ten_item_sale();
  bool ready = false;
  for (int i = 0; i < 20000; ++i) {
    auto id = opened->complete_sale(req);
    if (!id) _exit(3);
    say(*id);
    if (!ready && fs::file_size(dir / "tarnik.db", ec) > start_size) {
      say("ready");
      ready = true;
    }
  }
  say("done");
  for (;;) pause();
}

TEST(Wal, sales_committed_while_checkpoints_run_survive_a_kill_of_the_process) {
  TempDir tmp;
  {
    auto d = open_store(tmp.path());
    exec(d,
         "INSERT INTO products (id, barcode, name, sale_price, stock_quantity) VALUES "
         "('A', '8690001', 'Ayran', 10, 100000), ('B', '8690002', 'Simit', 10, 100000)");
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    sell_until_killed(tmp.path(), fds[1]);
  }
  close(fds[1]);
  FILE* in = fdopen(fds[0], "r");
  ASSERT_NE(in, nullptr);

  // Kill it a few sales after the first checkpoint reached the file, so that it dies with
  // sales being written and, likely, a checkpoint running.
  std::set<std::string> told;
  bool ready = false;
  bool done = false;
  int after_ready = 0;
  // One line of the child's. Each is one write far below the pipe's atomic size, so the kill
  // cuts none off; a line without its end would be no id.
  auto take = [&](const char* line) {
    std::string s(line);
    if (s.empty() || s.back() != '\n') return;
    s.pop_back();
    if (s == "ready") {
      ready = true;
    } else if (s == "done") {
      done = true;
    } else {
      told.insert(s);
      if (ready) ++after_ready;
    }
  };
  char line[128];
  while (after_ready < 30 && !done && std::fgets(line, sizeof line, in)) take(line);
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // What the child told before it died counts too: lines already in the pipe or in this side's
  // buffer are sales it committed.
  while (std::fgets(line, sizeof line, in)) take(line);
  std::fclose(in);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
  ASSERT_TRUE(ready) << "no checkpoint reached the file after " << told.size() << " sales";
  // The store was never closed: what the log holds is recovered by the next opening.
  EXPECT_TRUE(fs::exists(tmp.path() / "tarnik.db-wal"));

  auto d = open_store(tmp.path());
  EXPECT_EQ(scalar(d, "PRAGMA integrity_check"), "ok");
  std::set<std::string> stored;
  {
    auto st = db::Stmt::prepare(d.conn(), "SELECT id FROM sales");
    ASSERT_TRUE(st.ok());
    while (*st->step()) stored.insert(st->text(0));
  }
  for (const auto& id : told) EXPECT_TRUE(stored.count(id)) << "committed sale " << id << " was lost";
  // At most the one sale whose answer the kill cut off is stored beyond those told, and every
  // stored sale is whole: its ten items and its stock decreases.
  EXPECT_LE(stored.size(), told.size() + 1);
  EXPECT_EQ(scalar(d, "SELECT COUNT(*) FROM sale_items"), std::to_string(stored.size() * 10));
  EXPECT_EQ(scalar(d, "SELECT COUNT(*) FROM stock_transactions"), std::to_string(stored.size() * 10));
  EXPECT_EQ(
      rows(d, "SELECT CAST(stock_quantity AS INTEGER) FROM products ORDER BY id"),
      std::to_string(100000 - 5 * stored.size()) + "\n" + std::to_string(100000 - 5 * stored.size()) + "\n");
}

std::uintmax_t wal_bytes(const fs::path& dir) {
  std::error_code ec;
  const auto n = fs::file_size(dir / "tarnik.db-wal", ec);
  return ec ? 0 : n;
}

// A store that goes without being closed is closed all the same: its log is in the file.
TEST(Wal, a_store_destroyed_unclosed_folds_its_log_into_the_file) {
  TempDir tmp;
  {
    auto d = open_store(tmp.path());
    exec(d, "INSERT INTO products (id, barcode, name, sale_price) VALUES ('A', '8690001', 'Ayran', 10)");
    ASSERT_GT(wal_bytes(tmp.path()), 0u);
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "tarnik.db-wal"));
  EXPECT_EQ(file_rows(tmp.path() / "tarnik.db", "SELECT name FROM products WHERE id = 'A'"), "Ayran\n");
}

// The close meets a reader of another connection (a back-up's) that keeps reading past its
// wait: the close fails, and the file alone lacks what the log holds (it may not even read as a
// store) until that connection closes too and folds the log in.
TEST(Wal, a_close_that_meets_a_reader_leaves_the_newer_frames_in_the_log) {
  TempDir tmp;
  auto d = open_store(tmp.path());
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open((tmp.path() / "tarnik.db").string().c_str(), &reader), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM products;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  exec(d, "INSERT INTO products (id, barcode, name, sale_price) VALUES ('A', '8690001', 'Ayran', 10)");

  EXPECT_FALSE(d.close().ok());
  EXPECT_GT(wal_bytes(tmp.path()), 0u);
  EXPECT_NE(file_rows(tmp.path() / "tarnik.db", "SELECT count(*) FROM products WHERE id = 'A'"), "1\n");

  sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
  ASSERT_EQ(sqlite3_close(reader), SQLITE_OK);
  EXPECT_FALSE(fs::exists(tmp.path() / "tarnik.db-wal"));
  EXPECT_EQ(file_rows(tmp.path() / "tarnik.db", "SELECT name FROM products WHERE id = 'A'"), "Ayran\n");
}

}  // namespace
}  // namespace tarnik::test
