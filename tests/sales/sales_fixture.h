// A store in a fresh folder behind the real dispatcher, with small SQL helpers for the sales
// and stock tests. Direct SQL takes the same Database lock the commands take.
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

class SalesStore : public testing::Test {
 protected:
  void SetUp() override {
    testing::internal::CaptureStdout();
    auto opened = db::Database::init_database(tmp.path());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opened.ok()) << opened.error();
    state = std::make_shared<CoreState>();
    state->db = std::make_shared<DbMutex>(std::move(opened).value());
    core->handle().manage(state);
  }

  // Runs one command through the dispatcher.
  Answer run(const std::string& cmd, Json args = Json::object()) { return call(*core, cmd, std::move(args)); }
  // Runs one command that must succeed and answers its value.
  Json ok(const std::string& cmd, Json args = Json::object()) {
    Answer a = run(cmd, std::move(args));
    EXPECT_TRUE(a.ok) << cmd << ": " << a.json;
    return a.ok ? a.value() : Json();
  }

  // The answer with its keys in the order they were written.
  OJson ordered(const std::string& cmd, Json args = Json::object()) {
    Answer a = run(cmd, std::move(args));
    EXPECT_TRUE(a.ok) << cmd << ": " << a.json;
    return a.ok ? OJson::parse(a.json) : OJson();
  }

  // SQL text without parameters; fails the test on an error.
  void exec(const std::string& sql) {
    auto g = state->db->lock();
    ASSERT_TRUE(g.ok());
    auto st = db::exec_batch((*g)->conn(), sql.c_str());
    ASSERT_TRUE(st.ok()) << sql << ": " << st.error();
  }
  // Every row of a query, columns joined by '|', rows ended by '\n'; NULL as <null>.
  std::string rows(const std::string& sql) {
    auto g = state->db->lock();
    if (!g) return "<poisoned>";
    auto st = db::Stmt::prepare((*g)->conn(), sql);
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
  }
  // Column 0 of the first row ("" without a row).
  std::string scalar(const std::string& sql) {
    std::string r = rows(sql);
    const auto bar = r.find_first_of("|\n");
    return bar == std::string::npos ? r : r.substr(0, bar);
  }
  bool in_transaction() {
    auto g = state->db->lock();
    return g && sqlite3_get_autocommit((*g)->conn()) == 0;
  }

  // A product row written by hand: id, barcode (or NULL), name, stock, sale price.
  void product(const std::string& id, const std::string& barcode, const std::string& name, double stock = 0,
               double price = 1, int active = 1, double min_stock = 0) {
    exec(
        "INSERT INTO products (id, barcode, name, sale_price, stock_quantity, is_active, min_stock_level) "
        "VALUES ('" +
        id + "', " + (barcode.empty() ? std::string("NULL") : "'" + barcode + "'") + ", '" + name + "', " +
        std::to_string(price) + ", " + std::to_string(stock) + ", " + std::to_string(active) + ", " +
        std::to_string(min_stock) + ")");
  }
  void customer(const std::string& id, const std::string& name, double balance = 0,
                const std::string& phone = "") {
    exec("INSERT INTO customers (id, branch_id, name, phone, balance) VALUES ('" + id + "', 'main', '" +
         name + "', " + (phone.empty() ? std::string("NULL") : "'" + phone + "'") + ", " +
         std::to_string(balance) + ")");
  }
  void supplier(const std::string& id, double balance = 0) {
    exec("INSERT INTO suppliers (id, branch_id, company_name, balance) VALUES ('" + id +
         "', 'main', 'Tedarik " + id + "', " + std::to_string(balance) + ")");
  }

  TempDir tmp;
  std::shared_ptr<shell::AppCore> core = make_core();
  std::shared_ptr<CoreState> state;
};

inline std::string invalid_args(const std::string& key, const std::string& cmd, const std::string& cause) {
  return "invalid args `" + key + "` for command `" + cmd + "`: " + cause;
}

inline bool is_ulid(const std::string& s) {
  if (s.size() != 26) return false;
  for (char c : s) {
    if (std::string_view("0123456789ABCDEFGHJKMNPQRSTVWXYZ").find(c) == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace tarnik::test
