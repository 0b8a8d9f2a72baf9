// A real store in a fresh folder, managed by a core whose command handler is the real
// dispatcher, with small helpers for calls and for looking at the tables directly. Direct SQL
// takes the same Database lock the commands take.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "db/database.h"
#include "lib/core_state.h"
#include "support/support.h"

namespace tarnik::test {

// Every row of a query, columns joined by '|', rows ended by '\n'; NULL as "<null>".
std::string query_rows(db::Database& d, const std::string& sql);

// Rows of a store file alone, as a copy of it on another computer would be read: immutable, so
// no -wal beside it is looked at. Same form as query_rows; "<cannot open>" or "<error: …>" on a
// failure.
std::string file_rows(const std::filesystem::path& file, const std::string& sql);

// Whether a text has the shape of a ULID.
bool is_ulid(const std::string& s);

inline std::string invalid_args(const std::string& key, const std::string& cmd, const std::string& cause) {
  return "invalid args `" + key + "` for command `" + cmd + "`: " + cause;
}

class StoreTest : public testing::Test {
 protected:
  void SetUp() override;

  // Runs one command through the dispatcher.
  Answer run(const std::string& cmd, Json args = Json::object()) { return call(*core, cmd, std::move(args)); }
  // The answer value of a call that must succeed.
  Json ok(const std::string& cmd, Json args = Json::object());
  // The rejection text of a call that must fail.
  std::string fails(const std::string& cmd, Json args = Json::object());
  // The answer exactly as the page receives it (JSON text).
  std::string text_of(const std::string& cmd, Json args = Json::object());
  // The answer with its keys in the order they were written.
  OJson ordered(const std::string& cmd, Json args = Json::object());

  template <class F>
  auto with_db(F&& fn) {
    auto g = state->db->lock();
    EXPECT_TRUE(g.ok());
    return fn(**g);
  }
  // SQL text without parameters; fails the test on an error.
  void exec(const std::string& sql);
  std::string rows(const std::string& sql);
  // Column 0 of the first row ("" without a row).
  std::string scalar(const std::string& sql);
  bool in_transaction();

  TempDir tmp;
  std::shared_ptr<shell::AppCore> core = make_core();
  std::shared_ptr<CoreState> state = std::make_shared<CoreState>();
};

}  // namespace tarnik::test
