// The sale transaction and the sale lists, through the dispatcher on a real store file.
#include <algorithm>

#include "sales_fixture.h"
#include "support/interrupt.h"

namespace tarnik::test {
namespace {

// Runs complete_sale and the sale lists against a small store and checks both the answers and the
// rows left behind. The helpers item and sale build the request, and the Sales fixture supplies
// two products and one customer with known stock and balance. Failure tests break one step of the
// sale, then use counts to show that no table, stock or balance changed and in_transaction to show
// that nothing was left open. The list tests insert sales by SQL to control their stamps and, for
// date ranges, compare the command with a plain date() query.
Json item(const std::string& product, double qty, double price) {
  return {{"product_id", product},
          {"quantity", qty},
          {"unit_price", price},
          {"tax_amount", 0.0},
          {"total_price", qty * price}};
}

// The total is taken as given and not added up from the items, so a test can send one that
// differs. Without a customer argument the field is null, which makes the sale anonymous.
Json sale(Json items, double total, Json customer = nullptr, std::string user = "admin",
          std::string branch = "main") {
  return {{"branch_id", branch},       {"user_id", user},       {"customer_id", customer},
          {"items", std::move(items)}, {"total_amount", total}, {"discount_amount", 0.0},
          {"payment_method", "CASH"}};
}

class Sales : public SalesStore {
 protected:
  // The base set-up has to run first, because the rows below go into the store it prepares. These
  // values are the baseline of the tests: stock 10 and 1, balance 50.
  void SetUp() override {
    SalesStore::SetUp();
    product("A", "8690001", "Ayran", 10, 12);
    product("B", "8690002", "Simit", 1, 20);
    customer("C1", "Ayşe", 50);
  }
  // One line with sales, sale items, stock movements, ledger rows, the stock of all products and
  // the customer's balance. An untouched store reads "0|0|0|0|10,1|50". The balance is read
  // without a filter, which works because the fixture has a single customer.
  std::string counts() {
    return rows(
        "SELECT (SELECT COUNT(*) FROM sales), (SELECT COUNT(*) FROM sale_items), "
        "(SELECT COUNT(*) FROM stock_transactions), (SELECT COUNT(*) FROM customer_ledger), "
        "(SELECT group_concat(stock_quantity, ',') FROM products), (SELECT balance FROM customers)");
  }
};

// Three lines must give three item rows, three stock movements and one ledger row, which are the
// seven distinct ids counted near the end.
TEST_F(Sales, a_sale_with_items_and_a_customer_stores_every_row_and_books_it_on_the_account) {
  // Unknown cashier and branch fall back to the first user and branch; overselling is allowed.
  Json items = Json::array({item("A", 2, 12), item("B", 3, 20), item("A", 1, 12)});
  Json id = ok("complete_sale", {{"sale", sale(items, 84, "C1", "nobody", "default_branch")}});
  ASSERT_TRUE(id.is_string());
  const std::string sid = id.get<std::string>();
  EXPECT_TRUE(is_ulid(sid)) << sid;

  // The stored total is the 84 that was sent, although the lines add up to 24 + 60 + 12 = 96. The
  // same 84 goes to the ledger and the balance.
  EXPECT_EQ(
      rows(
          "SELECT id, branch_id, user_id, total_amount, discount_amount, payment_method, customer_id, synced "
          "FROM sales"),
      sid + "|main|admin|84|0|CASH|C1|0\n");
  // Product A appears twice in the request and stays two lines; they are not merged.
  EXPECT_EQ(
      rows("SELECT sale_id, product_id, quantity, unit_price, total_price FROM sale_items ORDER BY rowid"),
      sid + "|A|2|12|24\n" + sid + "|B|3|20|60\n" + sid + "|A|1|12|12\n");
  // Both lines of A are taken off, 10 - 2 - 1 = 7, and B goes below zero, 1 - 3 = -2.
  EXPECT_EQ(rows("SELECT id, stock_quantity FROM products ORDER BY id"), "A|7\nB|-2\n");
  EXPECT_EQ(
      rows("SELECT branch_id, user_id, product_id, type, quantity, reason, synced FROM stock_transactions "
           "ORDER BY rowid"),
      "main|admin|A|OUT|2|SALE|0\nmain|admin|B|OUT|3|SALE|0\nmain|admin|A|OUT|1|SALE|0\n");
  EXPECT_EQ(rows("SELECT customer_id, user_id, type, amount, notes FROM customer_ledger"),
            "C1|admin|SALE|84|Satış: " + sid + "\n");
  // The join finds its row only if the ledger entry carries exactly the same stamp as the sale.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM customer_ledger l JOIN sales s ON l.created_at = s.created_at"),
            "1");
  // The old balance of 50 plus the total of 84.
  EXPECT_EQ(scalar("SELECT balance FROM customers WHERE id = 'C1'"), "134");
  EXPECT_EQ(scalar("SELECT date(created_at) = date('now') FROM sales"), "1");
  // Every id is a distinct ULID.
  EXPECT_EQ(scalar("SELECT COUNT(DISTINCT id) FROM (SELECT id FROM sale_items UNION ALL SELECT id FROM "
                   "stock_transactions UNION ALL SELECT id FROM customer_ledger)"),
            "7");
  EXPECT_FALSE(in_transaction());
}

// An empty item list is a valid sale. Without a customer the ledger and the balance of 50 stay as
// they were.
TEST_F(Sales, an_anonymous_sale_without_items_writes_only_the_sale_row) {
  Json id = ok("complete_sale", {{"sale", sale(Json::array(), 0)}});
  EXPECT_TRUE(is_ulid(id.get<std::string>()));
  EXPECT_EQ(counts(), "1|0|0|0|10,1|50\n");
  EXPECT_EQ(scalar("SELECT customer_id FROM sales"), "<null>");
}

// One way to make a sale fail, with the exact error text the command must answer.
struct Broken {
  const char* label;
  const char* setup;  // SQL run before the sale, or ""
  Json sale;
  std::string error;
};

// The failures strike at different steps: an item, the customer reference, a stock update and the
// balance update. RAISE(ABORT) undoes only the statement that hit it and keeps the transaction
// open, so the command has to roll back the earlier rows itself. The stock trigger fires for B
// alone, which lets the update of A succeed.
TEST_F(Sales, a_sale_with_a_missing_product_writes_nothing) {
  const std::string before = counts();
  const std::vector<Broken> cases = {
      {"third item names no product", "",
       sale(Json::array({item("A", 1, 12), item("B", 1, 20), item("nope", 1, 5)}), 37, "C1"),
       "FOREIGN KEY constraint failed"},
      {"customer names no row", "", sale(Json::array({item("A", 1, 12)}), 12, "X"),
       "FOREIGN KEY constraint failed"},
      {"a stock update refused by the store",
       "CREATE TEMP TRIGGER no_stock BEFORE UPDATE ON products "
       "WHEN NEW.id = 'B' BEGIN SELECT RAISE(ABORT, 'stok kilitli'); END",
       sale(Json::array({item("A", 1, 12), item("B", 1, 20)}), 32, "C1"), "stok kilitli"},
      {"the balance update refused by the store",
       "CREATE TEMP TRIGGER no_balance BEFORE UPDATE ON customers "
       "BEGIN SELECT RAISE(ABORT, 'bakiye kilitli'); END",
       sale(Json::array({item("A", 1, 12)}), 12, "C1"), "bakiye kilitli"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (*c.setup) exec(c.setup);
    Answer a = run("complete_sale", {{"sale", c.sale}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error(), c.error);
    EXPECT_EQ(counts(), before);
    EXPECT_FALSE(in_transaction());
    // Removes whichever trigger the case made, so that it cannot decide the outcome of the next
    // one. IF EXISTS covers the cases that made none.
    exec("DROP TRIGGER IF EXISTS temp.no_stock; DROP TRIGGER IF EXISTS temp.no_balance");
  }
}

// With the users table empty there is no first user to fall back on, so the foreign key refuses
// the sale.
TEST_F(Sales, a_store_without_users_refuses_the_sale_on_its_cashier) {
  exec("DELETE FROM users");
  Answer a = run("complete_sale", {{"sale", sale(Json::array({item("A", 1, 12)}), 12)}});
  EXPECT_EQ(a.error(), "FOREIGN KEY constraint failed");
  EXPECT_EQ(counts(), "0|0|0|0|10,1|50\n");
}

// The checks of the cashier and of the customer decide whose sale it is and whether the account
// is booked: when the engine fails them the whole sale fails with its text and nothing stays.
TEST_F(Sales, an_engine_error_in_the_cashier_or_customer_check_fails_the_whole_sale) {
  // Pairs a sale with the one statement that is to be interrupted while it runs. Only the second
  // case names an unknown cashier, because the query for the first user is needed just then.
  struct Case {
    const char* label;
    const char* statement;
    Json sale;
  };
  const std::vector<Case> cases = {
      {"the cashier check", "SELECT 1 FROM users WHERE id = ?",
       sale(Json::array({item("A", 1, 12)}), 12, "C1")},
      {"the first user of an unknown cashier", "SELECT id FROM users LIMIT 1",
       sale(Json::array({item("A", 1, 12)}), 12, "C1", "nobody")},
      {"the customer check", "SELECT 1 FROM customers WHERE id = ?",
       sale(Json::array({item("A", 1, 12)}), 12, "C1")},
  };
  // The raw handle is kept after the callback has returned, so the store must stay open until the
  // loop is done.
  sqlite3* conn = with_db([](db::Database& d) { return d.conn(); });
  const std::string before = counts();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Answer a;
    {
      // The interruption lasts only for this block. It has to end before counts and the other
      // checks run their own queries on the store.
      InterruptStatement broken(c.statement, conn);
      a = run("complete_sale", {{"sale", c.sale}});
    }
    EXPECT_EQ(a.error(), "interrupted");
    EXPECT_EQ(counts(), before);
    EXPECT_FALSE(in_transaction());
  }
  // Unbroken, the same sale books the customer.
  ok("complete_sale", {{"sale", cases[0].sale}});
  // This shows that the failures came from the interruption and not from the request: stock 10 - 1
  // = 9, balance 50 + 12 = 62.
  EXPECT_EQ(counts(), "1|1|1|1|9,1|62\n");
}

// A COMMIT refused by a deferred constraint leaves the engine inside the transaction: the sale
// must be rolled back, not left open for the next command to commit.
TEST_F(Sales, a_failed_commit_is_rolled_back_and_leaves_no_transaction_open) {
  // Being deferred, the reference to the missing branch is not checked when the trigger inserts
  // its row but at COMMIT, so every statement of the sale succeeds first.
  exec(
      "CREATE TABLE audit (branch TEXT REFERENCES branches(id) DEFERRABLE INITIALLY DEFERRED);"
      "CREATE TRIGGER audit_sale AFTER INSERT ON sales BEGIN INSERT INTO audit VALUES ('nowhere'); END;");
  Answer a = run("complete_sale", {{"sale", sale(Json::array({item("A", 2, 12)}), 24, "C1")}});
  EXPECT_EQ(a.error(), "FOREIGN KEY constraint failed");
  EXPECT_FALSE(in_transaction());
  EXPECT_EQ(counts(), "0|0|0|0|10,1|50\n");
  // The trigger's own row has to go as well, since it was written inside the same transaction.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM audit"), "0");

  // With the trigger gone the next sale goes through, which it could not if the failed one had
  // left its transaction open. It has no customer, so the balance stays at 50.
  exec("DROP TRIGGER audit_sale");
  ok("complete_sale", {{"sale", sale(Json::array({item("A", 2, 12)}), 24)}});
  EXPECT_EQ(counts(), "1|1|1|0|8,1|50\n");
}

// The command's own BEGIN is what fails here. It must then not roll back, because that would throw
// away work begun by someone else.
TEST_F(Sales, a_sale_inside_an_open_transaction_fails_and_leaves_that_transaction_alone) {
  exec("BEGIN");
  Answer a = run("complete_sale", {{"sale", sale(Json::array({item("A", 1, 12)}), 12)}});
  EXPECT_EQ(a.error(), "cannot start a transaction within a transaction");
  EXPECT_TRUE(in_transaction());  // no ROLLBACK was sent
  exec("ROLLBACK");
  EXPECT_EQ(counts(), "0|0|0|0|10,1|50\n");
}

TEST_F(Sales, the_sale_argument_is_decoded_before_anything_is_written) {
  EXPECT_EQ(run("complete_sale").error(),
            invalid_args("sale", "complete_sale", "command complete_sale missing required key sale"));
  Json no_items = sale(Json::array(), 1);
  // The key is removed, not set to null, to reach the missing-field error. In all these cases the
  // error names the argument sale, even when the gap is inside an item.
  no_items.erase("items");
  EXPECT_EQ(run("complete_sale", {{"sale", no_items}}).error(),
            invalid_args("sale", "complete_sale", "missing field `items`"));
  Json no_tax = sale(Json::array({item("A", 1, 12)}), 12);
  no_tax["items"][0].erase("tax_amount");
  EXPECT_EQ(run("complete_sale", {{"sale", no_tax}}).error(),
            invalid_args("sale", "complete_sale", "missing field `tax_amount`"));
  EXPECT_EQ(run("complete_sale", {{"sale", "A"}}).error(),
            invalid_args("sale", "complete_sale", "invalid type: string \"A\", expected struct SaleRequest"));
  EXPECT_EQ(counts(), "0|0|0|0|10,1|50\n");

  // The array form: the amounts, the method and the customer come before the items.
  Json arr = Json::array({"main", "admin", 12.0, 0.0, "CREDIT_CARD", nullptr,
                          Json::array({Json::array({"A", 1.0, 12.0, 2.0, 12.0})})});
  // An item in array form is positional too: product, quantity, unit price, tax, total. The 2.0 in
  // fourth place must therefore land in tax_amount.
  ok("complete_sale", {{"sale", arr}});
  EXPECT_EQ(rows("SELECT payment_method, total_amount FROM sales"), "CREDIT_CARD|12\n");
  EXPECT_EQ(rows("SELECT tax_amount FROM sale_items"), "2\n");
}

TEST_F(Sales, recent_sales_are_the_ten_newest_and_details_join_the_product_name) {
  // S0 to S10 fall on March 1 to 11. The padded day keeps text order equal to time order, and with
  // a limit of ten the oldest, S0, drops out.
  for (int i = 0; i < 11; ++i) {
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "2025-03-%02dT10:00:00+00:00", i + 1);
    exec(std::string("INSERT INTO sales (id, branch_id, user_id, total_amount, payment_method, created_at) "
                     "VALUES ('S") +
         std::to_string(i) + "', 'main', 'admin', " + std::to_string(i) + ", 'CASH', '" + stamp + "')");
  }
  Json recent = ok("get_recent_sales");
  ASSERT_EQ(recent.size(), 10u);
  EXPECT_EQ(recent[0]["id"], "S10");
  EXPECT_EQ(recent[9]["id"], "S1");
  EXPECT_EQ(
      dump_json(ordered("get_recent_sales")[0]),
      R"({"id":"S10","branch_id":"main","user_id":"admin","total_amount":10.0,"discount_amount":0.0,)"
      R"("payment_method":"CASH","customer_id":null,"created_at":"2025-03-11T10:00:00+00:00","synced":false})");

  const std::string sid =
      ok("complete_sale", {{"sale", sale(Json::array({item("A", 2, 12), item("B", 1, 20)}), 44)}})
          .get<std::string>();
  // The deletion has to leave the product row in place, or the join on the name would lose the
  // first line of the sale.
  ok("delete_product", {{"id", "A"}});  // a removed product still names its items
  Json details = ok("get_sale_details", {{"saleId", sid}});
  ASSERT_EQ(details.size(), 2u);
  EXPECT_EQ(details[0]["product_name"], "Ayran");
  EXPECT_EQ(details[1]["product_name"], "Simit");
  EXPECT_EQ(details[0]["sale_id"], sid);
  EXPECT_EQ(details[0]["total_price"], 24.0);
  // An unknown sale id answers an empty list, not an error.
  EXPECT_EQ(ok("get_sale_details", {{"saleId", "nope"}}), Json::array());

  // The guard is held until the test ends, so the direct calls come after the last command.
  auto g = state->db->lock();
  ASSERT_TRUE(g.ok());
  auto one = (*g)->get_sale_by_id(sid);
  ASSERT_TRUE(one.ok()) << one.error();
  ASSERT_TRUE(one->has_value());
  EXPECT_EQ((*one)->total_amount, 44.0);
  // A missing sale is a success holding no value, which keeps it apart from a failed query.
  auto none = (*g)->get_sale_by_id("nope");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
}

// The history's index window must answer exactly what date(created_at) BETWEEN date(?) AND
// date(?) answers, odd stamps included.
TEST_F(Sales, sales_history_filters_by_date_only_when_both_ends_are_given) {
  const std::vector<std::pair<std::string, std::string>> stamps = {
      {"in_first", "2025-03-01T00:00:00+00:00"},
      {"in_last", "2025-03-31T23:59:10+00:00"},
      {"out_after", "2025-04-01T00:00:00+00:00"},
      {"out_before", "2025-02-28T23:59:59.999+00:00"},
      {"offset_back", "2025-04-01T01:00:00+03:00"},  // 2025-03-31 in UTC
      {"offset_fwd", "2025-02-28T22:00:00-05:00"},   // 2025-03-01 in UTC
      {"day_past_end", "2025-02-31T10:00:00"},       // read as 2025-02-31
      {"far_shift", "2025-02-31T24:00:00-14:59"},    // read as 2025-03-04
      {"plain_date", "2025-03-15"},
      {"julian", "2460750.5"},  // stored as a number: 2025-03-16
      {"unreadable", "soon"},
  };
  // Stamps are inserted as quoted text, so the engine decides how each is stored.
  for (const auto& [id, stamp] : stamps) {
    exec("INSERT INTO sales (id, branch_id, user_id, total_amount, payment_method, created_at) VALUES ('" +
         id + "', 'main', 'admin', 1, 'CASH', '" + stamp + "')");
  }
  auto ids = [](const Json& list) {
    std::string out;
    for (const auto& s : list) out += s["id"].get<std::string>() + ",";
    return out;
  };
  // The reference answer: date() on every row, in the same order as the command. Line breaks
  // become commas so that it has the format of ids.
  auto plain = [&](const std::string& a, const std::string& b) {
    std::string out;
    const std::string r = rows("SELECT id FROM sales WHERE date(created_at) BETWEEN date('" + a +
                               "') AND date('" + b + "') ORDER BY created_at DESC");
    for (char c : r) out += c == '\n' ? ',' : c;
    return out;
  };
  // Besides the whole month, the ranges cover single days, a day that does not exist, a start with
  // a time of day, which date() cuts off, and a start after its end, which matches nothing.
  for (const auto& [a, b] :
       std::vector<std::pair<std::string, std::string>>{{"2025-03-01", "2025-03-31"},
                                                        {"2025-03-04", "2025-03-04"},
                                                        {"2025-02-31", "2025-02-31"},
                                                        {"2025-03-16", "2025-03-16"},
                                                        {"2025-03-31T12:00:00Z", "2025-04-30"},
                                                        {"2025-03-05", "2025-03-01"}}) {
    SCOPED_TRACE(a + " .. " + b);
    EXPECT_EQ(ids(ok("get_sales_history", {{"startDate", a}, {"endDate", b}})), plain(a, b));
  }
  // Rows are selected by UTC date but sorted by the stored value. So offset_back, stored as April
  // 1, comes first, and far_shift, read as March 4, follows in_first of March 1. Numbers sort
  // below text in SQLite, which puts julian last. The row read as 2025-02-31 is missing because
  // that text sorts before "2025-03-01".
  EXPECT_EQ(ids(ok("get_sales_history", {{"startDate", "2025-03-01"}, {"endDate", "2025-03-31"}})),
            "offset_back,in_last,plain_date,in_first,far_shift,offset_fwd,julian,");
  // date() gives NULL for an unreadable end, and a comparison with NULL selects no row.
  EXPECT_EQ(ok("get_sales_history", {{"startDate", "abc"}, {"endDate", "2025-03-31"}}), Json::array());
  // With one end missing or null the other is ignored and every row is returned, the unreadable
  // stamp included.
  EXPECT_EQ(ok("get_sales_history", {{"startDate", "2025-03-01"}}).size(), stamps.size());
  EXPECT_EQ(ok("get_sales_history", {{"startDate", nullptr}, {"endDate", "2025-03-01"}}).size(),
            stamps.size());
  // Eleven characters are the first id and its comma. The stamp "soon" begins with a letter, which
  // sorts above the digits, so it leads the descending list.
  EXPECT_EQ(ids(ok("get_sales_history")).substr(0, 11), "unreadable,");
}

// Rows written before the stamps took one form end in "Z" with six fraction digits; they must
// select and sort with the rows written since, by the history, the recent list and today's sum.
TEST_F(Sales, stamps_of_the_older_z_form_select_and_sort_with_the_current_form) {
  // Text order matches time order here although the forms are mixed, because "+" sorts before both
  // "." and the digits: "00+00:00" comes before "00.000000Z", and ".250+" before ".250001Z".
  const std::vector<std::pair<std::string, std::string>> in_time_order = {
      {"z_before", "2025-03-01T23:59:59.999999Z"},       {"p_midnight", "2025-03-02T00:00:00+00:00"},
      {"z_early", "2025-03-02T08:15:00.000000Z"},        {"p_same_second", "2025-03-02T08:15:00.250+00:00"},
      {"z_later", "2025-03-02T08:15:00.250001Z"},        {"p_micro", "2025-03-02T08:15:00.250002+00:00"},
      {"p_last", "2025-03-02T23:59:59.999999999+00:00"}, {"z_after", "2025-03-03T00:00:00.000001Z"},
  };
  // Inserted out of order, so that only the stamps can give the order back.
  for (size_t k = 0; k < in_time_order.size(); ++k) {
    // Steps of 3 through eight entries reach each of them once, in the order 0, 3, 6, 1, 4, 7, 2,
    // 5, since 3 and 8 share no factor.
    const auto& [id, stamp] = in_time_order[(k * 3) % in_time_order.size()];
    exec("INSERT INTO sales (id, branch_id, user_id, total_amount, payment_method, created_at) VALUES ('" +
         id + "', 'main', 'admin', 1, 'CASH', '" + stamp + "')");
  }
  auto ids = [](const Json& list) {
    std::string out;
    for (const auto& s : list) out += s["id"].get<std::string>() + ",";
    return out;
  };
  // The day runs from p_midnight to p_last. The latter's fraction of .999999999 must not be
  // rounded up into March 3, nor z_before into March 2.
  EXPECT_EQ(ids(ok("get_sales_history", {{"startDate", "2025-03-02"}, {"endDate", "2025-03-02"}})),
            "p_last,p_micro,z_later,p_same_second,z_early,p_midnight,");
  EXPECT_EQ(ids(ok("get_sales_history", {{"startDate", "2025-03-01"}, {"endDate", "2025-03-01"}})),
            "z_before,");
  EXPECT_EQ(ids(ok("get_sales_history", {{"startDate", "2025-03-03"}, {"endDate", "2025-03-09"}})),
            "z_after,");
  // Eight rows are fewer than the limit of ten, so the whole set comes back in order.
  EXPECT_EQ(ids(ok("get_recent_sales")),
            "z_after,p_last,p_micro,z_later,p_same_second,z_early,p_midnight,z_before,");
  for (const auto& s : ok("get_sales_history")) {
    // The id is looked up in the list above, and the assertion keeps an unknown id from
    // dereferencing the end iterator.
    const auto it = std::find_if(in_time_order.begin(), in_time_order.end(),
                                 [&](const auto& r) { return r.first == s["id"]; });
    ASSERT_NE(it, in_time_order.end());
    EXPECT_EQ(s["created_at"], it->second);  // answered as stored
  }

  // The old rows are cleared so that the sum covers just the two sales stamped now, one in each
  // form: 10 + 30 = 40, an average of 20.
  exec("DELETE FROM sales");
  exec(
      "INSERT INTO sales (id, branch_id, user_id, total_amount, payment_method, created_at) VALUES "
      "('z', 'main', 'admin', 10, 'CASH', strftime('%Y-%m-%dT%H:%M:%S', 'now') || '.140929Z'), "
      "('p', 'main', 'admin', 30, 'CASH', strftime('%Y-%m-%dT%H:%M:%S', 'now') || '+00:00')");
  // The keys are in alphabetical order here because the answer comes through ok, not through
  // ordered, which keeps the order the command wrote.
  EXPECT_EQ(dump_json(OJson(ok("get_daily_summary"))),
            R"({"average_ticket":20.0,"total_revenue":40.0,"transaction_count":2})");
}

}  // namespace
}  // namespace tarnik::test
