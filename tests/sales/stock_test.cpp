// Warehouses, goods receipt and transfers, through the dispatcher on a real store file.
#include <regex>
#include <sstream>

#include "sales_fixture.h"

namespace tarnik::test {
namespace {

// Runs the stock commands by name and then reads the tables back with SQL, so the tests check what
// was stored as well as what was answered. Each test starts from two products and one supplier;
// receipt() builds a goods receipt request, and state_of_goods() condenses the tables it touches
// into one text that can be compared before and after a failure. ok() is used where a command must
// succeed, run() where its error text is the expected result. The last test mixes a sale, a
// receipt, a transfer and product saves to check the timestamps they leave.
class Stock : public SalesStore {
 protected:
  void SetUp() override {
    SalesStore::SetUp();
    product("A", "", "Ayran", 1, 12);
    product("B", "", "Peynir", 2, 90);
    // product() does not set a purchase price, so both rows get a known 7 that a receipt must
    // visibly overwrite.
    exec("UPDATE products SET purchase_price = 7");
    supplier("S1", 100);
  }
  // The two counts reveal a leftover movement or ledger row, the other two parts a changed stock,
  // price or balance, so a half-done receipt cannot compare equal.
  std::string state_of_goods() {
    return rows(
               "SELECT group_concat(id || ':' || stock_quantity || '@' || purchase_price, ',') FROM "
               "products") +
           rows("SELECT COUNT(*) FROM stock_transactions") + rows("SELECT COUNT(*) FROM supplier_ledger") +
           rows("SELECT balance FROM suppliers");
  }
};

// The branch goes out as "default", yet the stored movements carry "main": the receipt command
// translates it.
Json receipt(Json items, std::string supplier = "S1", std::string user = "admin") {
  return {
      {"supplier_id", supplier}, {"user_id", user}, {"branch_id", "default"}, {"items", std::move(items)}};
}

// Expected figures: stock A 1 + 3 = 4 and B 2 + 0.5 = 2.5; debt 3 * 10 + 0.5 * 4 = 32; balance 100
// + 32 = 132. The purchase price is replaced by the newest one, not averaged: A goes from 7
// straight to 10.
TEST_F(Stock, goods_received_raise_stock_prices_and_the_supplier_debt_in_one_go) {
  Json items = Json::array({{{"product_id", "A"}, {"quantity", 3}, {"purchase_price", 10}},
                            {{"product_id", "B"}, {"quantity", 0.5}, {"purchase_price", 4.0}}});
  EXPECT_EQ(ok("process_inventory_in", {{"req", receipt(items)}}), nullptr);
  EXPECT_EQ(rows("SELECT id, stock_quantity, purchase_price FROM products ORDER BY id"), "A|4|10\nB|2.5|4\n");
  EXPECT_EQ(
      rows("SELECT branch_id, user_id, product_id, type, quantity, reason FROM stock_transactions ORDER BY "
           "rowid"),
      "main|admin|A|IN|3|PURCHASE\nmain|admin|B|IN|0.5|PURCHASE\n");
  EXPECT_EQ(rows("SELECT supplier_id, user_id, type, amount, notes, date(created_at) = date('now') FROM "
                 "supplier_ledger"),
            "S1|admin|DEBT|32|Mal Alımı (2 kalem)|1\n");
  EXPECT_TRUE(is_ulid(scalar("SELECT id FROM supplier_ledger")));
  EXPECT_EQ(scalar("SELECT balance FROM suppliers"), "132");
  EXPECT_FALSE(in_transaction());

  // A receipt without items is accepted: it still writes a ledger entry, with amount 0, and leaves
  // the balance at 132.
  ok("process_inventory_in", {{"req", receipt(Json::array())}});
  EXPECT_EQ(rows("SELECT amount, notes FROM supplier_ledger ORDER BY rowid DESC LIMIT 1"),
            "0|Mal Alımı (0 kalem)\n");
  EXPECT_EQ(scalar("SELECT balance FROM suppliers"), "132");
}

TEST_F(Stock, a_goods_receipt_that_fails_anywhere_changes_nothing) {
  const std::string before = state_of_goods();
  struct Case {
    const char* label;
    Json req;
  };
  const Json good = {{"product_id", "A"}, {"quantity", 3}, {"purchase_price", 10}};
  // In the first case a good item precedes the bad one, so whatever was done for it has to be
  // undone. The other two have good items and fail on the supplier or the user instead.
  const std::vector<Case> cases = {
      {"second item names no product",
       receipt(Json::array({good, {{"product_id", "nope"}, {"quantity", 1}, {"purchase_price", 1}}}))},
      {"supplier names no row", receipt(Json::array({good}), "nobody")},
      {"user names no row", receipt(Json::array({good}), "S1", "ghost")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(run("process_inventory_in", {{"req", c.req}}).error(), "FOREIGN KEY constraint failed");
    EXPECT_EQ(state_of_goods(), before);
    // A failed receipt must also close its transaction, or later commands on the connection would
    // run inside it.
    EXPECT_FALSE(in_transaction());
  }
  // Decoding fails before anything runs.
  Json no_price = receipt(Json::array({{{"product_id", "A"}, {"quantity", 3}}}));
  EXPECT_EQ(run("process_inventory_in", {{"req", no_price}}).error(),
            invalid_args("req", "process_inventory_in", "missing field `purchase_price`"));
}

TEST_F(Stock, warehouses_take_lower_case_ids_and_are_replaced_whole) {
  // An empty id asks the command to make one, which it returns; a given id, like "w2" below, is
  // kept.
  const std::string id =
      ok("save_warehouse",
         {{"warehouse", {{"id", ""}, {"branch_id", "main"}, {"name", "Depo 1"}, {"location", ""}}}})
          .get<std::string>();
  ASSERT_EQ(id.size(), 26u);
  // The id must equal its own lower-case copy. The cast to unsigned char is needed because
  // std::tolower is undefined for negative values.
  EXPECT_EQ(id, [&] {
    std::string l = id;
    for (auto& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return l;
  }());
  ok("save_warehouse", {{"warehouse", {{"id", "w2"}, {"branch_id", "main"}, {"name", "Depo 2"}}}});
  // Saving under an existing id replaces the row: the location, left out here, becomes null
  // instead of keeping the earlier empty text.
  EXPECT_EQ(ok("save_warehouse", {{"warehouse", {{"id", id}, {"branch_id", "main"}, {"name", "Ana Depo"}}}}),
            id);
  Json listed = ok("get_warehouses");
  ASSERT_EQ(listed.size(), 2u);
  // The replaced warehouse now lists second, behind w2, though it was saved first. The comparison
  // is on exact text, so the order of the keys counts too.
  EXPECT_EQ(dump_json(ordered("get_warehouses")[1]),
            R"({"id":")" + id + R"(","branch_id":"main","name":"Ana Depo","location":null})");
  EXPECT_EQ(listed[0]["location"], nullptr);

  // Unlike the goods receipt, this command does not translate "default", so the branch reference
  // fails.
  EXPECT_EQ(
      run("save_warehouse", {{"warehouse", {{"id", ""}, {"branch_id", "default"}, {"name", "X"}}}}).error(),
      "FOREIGN KEY constraint failed");
  // Deleting an unknown id is no error and answers null like any other delete.
  EXPECT_EQ(ok("delete_warehouse", {{"id", "nope"}}), nullptr);
  ok("delete_warehouse", {{"id", "w2"}});
  EXPECT_EQ(ok("get_warehouses").size(), 1u);
}

TEST_F(Stock, a_transfer_records_its_own_row_and_moves_no_stock) {
  exec("INSERT INTO branches (id, company_id, name) VALUES ('b2', 'default', 'Şube 2')");
  // The id "x" and the empty created_at are there to be ignored: the stored row gets a fresh ULID
  // and today's date.
  Json t = {{"id", "x"},
            {"from_branch_id", "main"},
            {"to_branch_id", "b2"},
            {"user_id", "admin"},
            {"product_id", "A"},
            {"quantity", 2},
            {"status", "COMPLETED"},
            {"created_at", ""}};
  EXPECT_EQ(ok("transfer_stock", {{"transfer", t}}), nullptr);
  EXPECT_EQ(rows("SELECT from_branch_id, to_branch_id, user_id, product_id, quantity, status, "
                 "date(created_at) = date('now') FROM stock_transfers"),
            "main|b2|admin|A|2|COMPLETED|1\n");
  EXPECT_TRUE(is_ulid(scalar("SELECT id FROM stock_transfers")));
  EXPECT_EQ(scalar("SELECT stock_quantity FROM products WHERE id = 'A'"), "1");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_transactions"), "0");

  // An empty branch is not replaced by a default one; it reaches the foreign key and fails.
  t["from_branch_id"] = "";
  EXPECT_EQ(run("transfer_stock", {{"transfer", t}}).error(), "FOREIGN KEY constraint failed");
  // created_at is required in the request even though its value is not used.
  t.erase("created_at");
  EXPECT_EQ(run("transfer_stock", {{"transfer", t}}).error(),
            invalid_args("transfer", "transfer_stock", "missing field `created_at`"));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_transfers"), "1");
}

// Every stamp the sale side writes itself has the one form: UTC with "+00:00", a fraction of 3,
// 6 or 9 digits only when there is one.
TEST_F(Stock, every_stamp_the_sale_side_writes_is_utc_with_the_offset_written_out) {
  exec("INSERT INTO branches (id, company_id, name) VALUES ('b2', 'default', 'Şube 2')");
  Json line = {
      {"product_id", "A"}, {"quantity", 1}, {"unit_price", 12}, {"tax_amount", 0.0}, {"total_price", 12}};
  ok("complete_sale", {{"sale",
                        {{"branch_id", "main"},
                         {"user_id", "admin"},
                         {"customer_id", nullptr},
                         {"items", Json::array({line})},
                         {"total_amount", 12},
                         {"discount_amount", 0.0},
                         {"payment_method", "CASH"}}}});
  ok("process_inventory_in",
     {{"req", receipt(Json::array({{{"product_id", "B"}, {"quantity", 1}, {"purchase_price", 5}}}))}});
  // The 1999 stamp must not reach the table; the date check below would catch it.
  ok("transfer_stock", {{"transfer",
                         {{"id", ""},
                          {"from_branch_id", "main"},
                          {"to_branch_id", "b2"},
                          {"user_id", "admin"},
                          {"product_id", "A"},
                          {"quantity", 1},
                          {"status", "COMPLETED"},
                          {"created_at", "1999-01-01T00:00:00Z"}}}});
  // Each product is sent back as it was read, but with an old updated_at that the save has to
  // replace.
  for (Json p : ok("get_products")) {
    p["updated_at"] = "1999-01-01T00:00:00Z";
    ok("save_product", {{"product", p}});
  }

  // The engine's own "YYYY-MM-DD HH:MM:SS" form does not match, having neither the T nor the
  // offset, and neither does a stamp ending in Z.
  const std::regex form(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
  const std::string all = rows(
      "SELECT 'sale', created_at FROM sales "
      "UNION ALL SELECT 'supplier entry', created_at FROM supplier_ledger UNION ALL SELECT 'transfer', "
      "created_at FROM stock_transfers UNION ALL SELECT 'product ' || id, updated_at FROM products");
  std::istringstream lines(all);
  int n = 0;
  for (std::string row; std::getline(lines, row); ++n) {
    // The label before the first bar only serves the failure message; the rest of the row is the
    // stamp.
    const std::string stamp = row.substr(row.find('|') + 1);
    EXPECT_TRUE(std::regex_match(stamp, form)) << row;
    // The pattern checks the form only; this checks that the stamp is of today.
    EXPECT_EQ(scalar("SELECT date('" + stamp + "') = date('now')"), "1") << row;
  }
  EXPECT_EQ(n, 5);  // the sale, the supplier entry, the transfer, both products
  // Stock movements carry no stamp of their own: the engine's CURRENT_TIMESTAMP, also UTC.
  EXPECT_EQ(rows("SELECT COUNT(*), SUM(date(created_at) = date('now')) FROM stock_transactions"), "2|2\n");
}

}  // namespace
}  // namespace tarnik::test
