// Helpers shared by the store tests: a store in a fresh temp folder and small SQL helpers.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "app_context/services.h"
#include "db/database.h"
#include "db/sqlite.h"
#include "support/store.h"

namespace tarnik::test {

// Opens the store in `dir`, failing the test on an error; stdout of the start-up is captured.
inline db::Database open_store(const std::filesystem::path& dir, std::string* out = nullptr) {
  testing::internal::CaptureStdout();
  auto r = db::Database::init_database(dir, app_context::service_config().initial_admin_password);
  std::string printed = testing::internal::GetCapturedStdout();
  if (out) *out = printed;
  if (!r) ADD_FAILURE() << "init_database: " << r.error();
  return std::move(r).value();
}

// Runs SQL text without parameters; fails the test on an error.
inline void exec(db::Database& d, const char* sql) {
  auto st = db::exec_batch(d.conn(), sql);
  ASSERT_TRUE(st.ok()) << sql << ": " << st.error();
}

// Column 0 of the first row as text ("<null>" for NULL, "<none>" without a row).
inline std::string scalar(db::Database& d, const std::string& sql) {
  auto st = db::Stmt::prepare(d.conn(), sql);
  if (!st) return "<error: " + st.error() + ">";
  auto row = st->step();
  if (!row) return "<error: " + row.error() + ">";
  if (!*row) return "<none>";
  if (st->is_null(0)) return "<null>";
  return st->text(0);
}

// Every row of a query, columns joined by '|', rows by '\n'.
inline std::string rows(db::Database& d, const std::string& sql) { return query_rows(d, sql); }

}  // namespace tarnik::test
