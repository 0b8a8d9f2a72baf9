/*
 * Gives tests a real store and several ways to read it as text. SetUp() opens the database in tmp
 * and hands it to the core, so that commands sent with run() and direct SQL from exec(), rows()
 * and scalar() meet on the one DbMutex. rows_of() does the formatting for open connections and for
 * store files alike, and puts an engine error into the text for the test's comparison to show.
 */
#include "support/store.h"

#include <sqlite3.h>

#include "app_context/services.h"
#include "db/sqlite.h"

namespace tarnik::test {

namespace {
std::string rows_of(sqlite3* conn, const std::string& sql) {
  auto st = db::Stmt::prepare(conn, sql);
  if (!st) return "<error: " + st.error() + ">";
  std::string out;
  for (;;) {
    auto row = st->step();
    // Rows already read stay before the error, so a comparison shows how far the query came.
    if (!row) return out + "<error: " + row.error() + ">";
    if (!*row) return out;
    const int n = sqlite3_column_count(st->raw());
    for (int i = 0; i < n; ++i) {
      if (i) out += '|';
      out += st->is_null(i) ? "<null>" : st->text(i);
    }
    out += '\n';
  }
}
}  // namespace

std::string query_rows(db::Database& d, const std::string& sql) { return rows_of(d.conn(), sql); }

std::string file_rows(const std::filesystem::path& file, const std::string& sql) {
  const std::string uri = "file:" + file.string() + "?immutable=1";
  sqlite3* c = nullptr;
  std::string out =
      sqlite3_open_v2(uri.c_str(), &c, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK
          ? rows_of(c, sql)
          : "<cannot open>";
  // A failed open can still leave a handle to close; on null this does nothing.
  sqlite3_close(c);
  return out;
}

bool is_ulid(const std::string& s) {
  // The alphabet leaves out I, L, O and U; lower case fails too.
  return s.size() == 26 && s.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ") == std::string::npos;
}

void StoreTest::SetUp() {
  // What init_database prints to standard output is captured and dropped, so it stays out of the
  // test's output.
  testing::internal::CaptureStdout();
  auto opened = db::Database::init_database(tmp.path(), app_context::service_config().initial_admin_password);
  (void)testing::internal::GetCapturedStdout();
  ASSERT_TRUE(opened.ok()) << opened.error();
  state->db = std::make_shared<DbMutex>(std::move(opened).value());
  core->handle().manage(state);
}

Json StoreTest::ok(const std::string& cmd, Json args) {
  Answer a = run(cmd, std::move(args));
  EXPECT_TRUE(a.answered && a.ok) << cmd << ": " << a.json;
  return a.ok ? a.value() : Json();
}

std::string StoreTest::fails(const std::string& cmd, Json args) {
  Answer a = run(cmd, std::move(args));
  EXPECT_TRUE(a.answered && !a.ok) << cmd << " succeeded: " << a.json;
  return a.error();
}

std::string StoreTest::text_of(const std::string& cmd, Json args) {
  Answer a = run(cmd, std::move(args));
  EXPECT_TRUE(a.ok) << cmd << ": " << a.json;
  return a.json;
}

OJson StoreTest::ordered(const std::string& cmd, Json args) {
  Answer a = run(cmd, std::move(args));
  EXPECT_TRUE(a.ok) << cmd << ": " << a.json;
  return a.ok ? OJson::parse(a.json) : OJson();
}

void StoreTest::exec(const std::string& sql) {
  auto g = state->db->lock();
  ASSERT_TRUE(g.ok());
  auto st = db::exec_batch((*g)->conn(), sql.c_str());
  ASSERT_TRUE(st.ok()) << sql << ": " << st.error();
}

std::string StoreTest::rows(const std::string& sql) {
  auto g = state->db->lock();
  if (!g) return "<poisoned>";
  return query_rows(**g, sql);
}

std::string StoreTest::scalar(const std::string& sql) {
  std::string r = rows(sql);
  // "7|x\n" gives "7"; a text with neither mark comes back whole.
  const auto bar = r.find_first_of("|\n");
  return bar == std::string::npos ? r : r.substr(0, bar);
}

bool StoreTest::in_transaction() {
  auto g = state->db->lock();
  // SQLite turns autocommit off while a transaction is open.
  return g && sqlite3_get_autocommit((*g)->conn()) == 0;
}

}  // namespace tarnik::test
