// A real store in a fresh folder, managed by a core whose command handler is the real
// dispatcher, with small helpers for calls and for looking at the tables directly.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "db/database.h"
#include "db/sqlite.h"
#include "lib/core_state.h"
#include "support/support.h"

namespace tarnik::test {

class PartiesStore : public testing::Test {
 protected:
  void SetUp() override {
    testing::internal::CaptureStdout();
    auto opened = db::Database::init_database(tmp.path());
    (void)testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opened.ok()) << opened.error();
    state->db = std::make_shared<DbMutex>(std::move(opened).value());
    core->handle().manage(state);
  }

  // The answer value of a call that must succeed.
  Json ok(const std::string& cmd, Json args = Json::object()) {
    Answer a = call(*core, cmd, std::move(args));
    EXPECT_TRUE(a.answered && a.ok) << cmd << ": " << a.json;
    return a.ok ? a.value() : Json();
  }
  // The rejection text of a call that must fail.
  std::string fails(const std::string& cmd, Json args = Json::object()) {
    Answer a = call(*core, cmd, std::move(args));
    EXPECT_TRUE(a.answered && !a.ok) << cmd << " succeeded: " << a.json;
    return a.error();
  }
  // The answer exactly as the page receives it (JSON text).
  std::string text_of(const std::string& cmd, Json args = Json::object()) {
    Answer a = call(*core, cmd, std::move(args));
    EXPECT_TRUE(a.ok) << cmd << ": " << a.json;
    return a.json;
  }

  template <class F>
  auto with_db(F&& fn) {
    auto g = state->db->lock();
    EXPECT_TRUE(g.ok());
    return fn(**g);
  }
  void exec(const char* sql) {
    with_db([&](db::Database& d) {
      auto st = db::exec_batch(d.conn(), sql);
      ASSERT_TRUE(st.ok()) << sql << ": " << st.error();
    });
  }
  // Every row of a query, columns joined by '|', rows ended by '\n'; NULL as "<null>".
  std::string rows(const std::string& sql) {
    return with_db([&](db::Database& d) {
      auto st = db::Stmt::prepare(d.conn(), sql);
      if (!st) return "<error: " + st.error() + ">";
      std::string out;
      for (;;) {
        auto row = st->step();
        if (!row) return out + "<error: " + row.error() + ">";
        if (!*row) return out;
        const int n = sqlite3_column_count(st->raw());
        for (int i = 0; i < n; ++i) {
          if (i) out += '|';
          out += st->is_null(i) ? "<null>" : st->text(i);
        }
        out += '\n';
      }
    });
  }
  bool inside_transaction() {
    return with_db([](db::Database& d) { return sqlite3_get_autocommit(d.conn()) == 0; });
  }

  TempDir tmp;
  std::shared_ptr<shell::AppCore> core = make_core();
  std::shared_ptr<CoreState> state = std::make_shared<CoreState>();
};

// Whether a text has the shape of a ULID.
inline bool is_ulid(const std::string& s) {
  return s.size() == 26 && s.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ") == std::string::npos;
}

}  // namespace tarnik::test
