// Dashboard and report figures on small fixtures with known answers.
#include "sales_fixture.h"

namespace tarnik::test {
namespace {

// Checks the sales figures, best sellers, transaction history and global search by writing rows
// into the store with plain SQL and comparing the commands' answers with known results. Going
// round the sale command lets a test choose any stamp, amount or status. The tests write a sale
// with sale_at before they add its lines with sold. Answers fetched with ordered are compared as
// dumped text, so field order and number format count too, while those fetched with ok are
// compared by value.
class Reports : public SalesStore {
 protected:
  // A sale whose created_at is the SQL expression `stamp`.
  void sale_at(const std::string& id, double total, const std::string& stamp,
               const std::string& method = "CASH") {
    // The stamp goes in without quotes so that the engine evaluates it. A fixed time must
    // therefore bring its own quotes, as "'2020-01-01T00:00:00+00:00'" does.
    exec("INSERT INTO sales (id, branch_id, user_id, total_amount, payment_method, created_at) VALUES ('" +
         id + "', 'main', 'admin', " + std::to_string(total) + ", '" + method + "', " + stamp + ")");
  }
  // The unit price is fixed at 1, so total_price need not equal quantity times price and a test
  // can set revenue apart from pieces. The id joins sale, product and quantity, so two lines of
  // one sale for the same product need different quantities to get different ids.
  void sold(const std::string& sale, const std::string& product, double qty, double total) {
    exec(
        "INSERT INTO sale_items (id, sale_id, product_id, quantity, unit_price, tax_amount, total_price) "
        "VALUES ('" +
        sale + product + std::to_string(qty) + "', '" + sale + "', '" + product + "', " +
        std::to_string(qty) + ", 1, 0, " + std::to_string(total) + ")");
  }
  static constexpr const char* kNow = "strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now')";
  static constexpr const char* kYesterday = "strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-1 day')";
};

// Yesterday's 100 must stay out of both answers. With no row to add up, the sum and the average
// come back as 0.0 and not as null.
TEST_F(Reports, with_no_sale_today_the_figures_are_zero) {
  sale_at("old", 100, kYesterday);
  EXPECT_EQ(dump_json(ordered("get_daily_summary")),
            R"({"total_revenue":0.0,"transaction_count":0,"average_ticket":0.0})");
  EXPECT_EQ(dump_json(ordered("get_dashboard_stats")),
            R"({"today_revenue":0.0,"today_sales_count":0,"marketplace_revenue":0.0,"total_receivables":0.0,)"
            R"("pending_services_count":0,"low_stock_count":0})");
}

// Revenue is 10 + 30 = 40 over two sales, an average of 20. Yesterday's 100 and tomorrow's 1000
// show that the day is bounded at both ends.
TEST_F(Reports, the_dashboard_counts_today_in_utc_debtors_open_services_and_low_stock) {
  sale_at("t1", 10, kNow);
  sale_at("t2", 30, kNow);
  sale_at("y1", 100, kYesterday);
  sale_at("tomorrow", 1000, "strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '+1 day')");
  // Only positive balances are receivables: the answer is 120, not the 70 that netting the -50
  // would give.
  customer("C1", "Borçlu", 120);
  customer("C2", "Alacaklı", -50);
  // PENDING and IN_PROGRESS count as open and COMPLETED does not, which gives 2.
  exec(
      "INSERT INTO service_categories (id, name, sector) VALUES ('sc', 'Tamir', 'REPAIR');"
      "INSERT INTO service_orders (id, branch_id, customer_id, category_id, device_info, issue_description, "
      "status) "
      "VALUES ('o1', 'main', 'C1', 'sc', '{}', 'x', 'PENDING'), ('o2', 'main', 'C1', 'sc', '{}', 'x', "
      "'IN_PROGRESS'),"
      " ('o3', 'main', 'C1', 'sc', '{}', 'x', 'COMPLETED')");
  // Stock at or below its minimum is low: 5 of 5 and 0 of 0 count, 6 of 5 does not. P3 is far
  // below its minimum but inactive, so it is left out.
  product("P1", "", "At minimum", 5, 1, 1, 5);
  product("P2", "", "Zero of zero", 0, 1, 1, 0);
  product("P3", "", "Removed", 0, 1, 0, 10);
  product("P4", "", "Above", 6, 1, 1, 5);

  EXPECT_EQ(
      dump_json(ordered("get_dashboard_stats")),
      R"({"today_revenue":40.0,"today_sales_count":2,"marketplace_revenue":0.0,"total_receivables":120.0,)"
      R"("pending_services_count":2,"low_stock_count":2})");
  EXPECT_EQ(dump_json(ordered("get_daily_summary")),
            R"({"total_revenue":40.0,"transaction_count":2,"average_ticket":20.0})");
}

// The index window on created_at must count exactly the rows date(created_at) = date('now')
// counts, however the stamp is written.
TEST_F(Reports, today_is_the_date_the_engine_reads_from_each_stamp) {
  const std::vector<std::string> stamps = {
      kNow,
      kYesterday,
      "date('now')",
      "date('now', '+1 day') || 'T01:00:00+03:00'",  // before midnight UTC: today
      "date('now', '+1 day') || 'T04:00:00+03:00'",  // tomorrow
      "date('now', '-1 day') || 'T23:00:00-05:00'",  // today
      "date('now', '-1 day') || ' 23:59:59'",
      "'now'",             // read as the current time
      "julianday('now')",  // stored as a number
      "'yarın'",
  };
  // Each sale is worth its own power of two, so the sum tells exactly which rows were counted: 1 +
  // 4 + 8 + 32 + 128 + 256 = 429.
  for (size_t i = 0; i < stamps.size(); ++i) sale_at("s" + std::to_string(i), double(1 << i), stamps[i]);
  // The reference answer, taken by applying date() to every row. The unreadable stamp gives NULL
  // there and so never equals today.
  const std::string plain = rows(
      "SELECT COALESCE(SUM(total_amount), 0.0), COUNT(id), COALESCE(AVG(total_amount), 0.0) FROM sales "
      "WHERE date(created_at) = date('now')");
  EXPECT_EQ(plain, "429|6|71.5\n");  // s0, s2, s3, s5, s7, s8
  OJson d = ordered("get_daily_summary");
  EXPECT_EQ(dump_json(d), R"({"total_revenue":429.0,"transaction_count":6,"average_ticket":71.5})");
  EXPECT_EQ(ok("get_dashboard_stats")["today_sales_count"], 6);
}

// Revenue is the sum of the lines' total_price, not the sale's total_amount, which is 1 here, nor
// quantity times unit price. P0 adds 50 and 25 from two sales, one of them from 2020, and comes
// first with 75.
TEST_F(Reports, best_sellers_rank_by_revenue_over_all_time_and_keep_removed_products) {
  const char* names[] = {"Bir", "İki", "Üç", "Dört", "Beş", "Altı"};
  for (int i = 0; i < 6; ++i) product("P" + std::to_string(i), "", names[i], 0, 1, /*active=*/i == 2 ? 0 : 1);
  sale_at("s1", 1, kYesterday);
  sale_at("s2", 1, "'2020-01-01T00:00:00+00:00'");
  sold("s1", "P0", 1, 50);
  sold("s2", "P0", 2, 25);  // P0: 3 pieces, 75
  sold("s1", "P1", 1, 60);
  sold("s1", "P2", 0.5, 70);  // removed, still ranked
  sold("s1", "P3", 1, 40);
  sold("s1", "P4", 1, 30);
  sold("s1", "P5", 100, 10);  // most pieces, least revenue: left out
  OJson top = ordered("get_top_products");
  std::string got;
  for (const auto& t : top) got += dump_json(t) + "\n";
  EXPECT_EQ(got,
            "{\"name\":\"Bir\",\"quantity\":3.0,\"revenue\":75.0}\n"
            "{\"name\":\"Üç\",\"quantity\":0.5,\"revenue\":70.0}\n"
            "{\"name\":\"İki\",\"quantity\":1.0,\"revenue\":60.0}\n"
            "{\"name\":\"Dört\",\"quantity\":1.0,\"revenue\":40.0}\n"
            "{\"name\":\"Beş\",\"quantity\":1.0,\"revenue\":30.0}\n");
  // Without any lines the answer is an empty array, not null or an error.
  exec("DELETE FROM sale_items");
  EXPECT_EQ(ok("get_top_products"), Json::array());
}

// The five entries come from four tables merged by date. A sale shows its payment method as the
// description, and a payment without notes shows an empty text.
TEST_F(Reports, the_history_lists_sales_expenses_and_payments_newest_first) {
  customer("C1", "Ayşe");
  supplier("S1");
  sale_at("sale1", 84, "'2025-03-14T07:30:00+00:00'");
  sale_at("sale2", 12.5, "'2025-03-15T09:00:00+00:00'", "CREDIT_CARD");
  // The ledger rows of type SALE and DEBT must not be listed. The first would show sale1 a second
  // time, and the second, dated March 17, would otherwise head the list.
  exec(
      "INSERT INTO expenses (id, branch_id, category, amount, description, date) VALUES "
      "('e1', 'main', 'Kira', 5000, 'Mart kirası', '2025-03-14T12:00:00.000Z');"
      "INSERT INTO customer_ledger (id, customer_id, user_id, type, amount, notes, created_at) VALUES "
      "('cp', 'C1', 'admin', 'PAYMENT', 40, 'Nakit tahsilat', '2025-03-16T10:00:00+00:00'),"
      "('cs', 'C1', 'admin', 'SALE', 84, 'Satış: sale1', '2025-03-14T07:30:00+00:00');"
      "INSERT INTO supplier_ledger (id, supplier_id, user_id, type, amount, notes, created_at) VALUES "
      "('sp', 'S1', 'admin', 'PAYMENT', 300, NULL, '2025-03-13T10:00:00+00:00'),"
      "('sd', 'S1', 'admin', 'DEBT', 32, 'Mal Alımı (2 kalem)', '2025-03-17T10:00:00+00:00');");
  std::string got;
  for (const auto& e : ordered("get_transaction_history")) got += dump_json(e) + "\n";
  EXPECT_EQ(
      got,
      R"({"id":"cp","kind":"PAYMENT_IN","category":"Müşteri Tahsilat","amount":40.0,"description":"Nakit tahsilat","date":"2025-03-16T10:00:00+00:00"})"
      "\n"
      R"({"id":"sale2","kind":"SALE","category":"Satış","amount":12.5,"description":"CREDIT_CARD","date":"2025-03-15T09:00:00+00:00"})"
      "\n"
      R"({"id":"e1","kind":"EXPENSE","category":"Kira","amount":5000.0,"description":"Mart kirası","date":"2025-03-14T12:00:00.000Z"})"
      "\n"
      R"({"id":"sale1","kind":"SALE","category":"Satış","amount":84.0,"description":"CASH","date":"2025-03-14T07:30:00+00:00"})"
      "\n"
      R"({"id":"sp","kind":"PAYMENT_OUT","category":"Tedarikçi Ödeme","amount":300.0,"description":"","date":"2025-03-13T10:00:00+00:00"})"
      "\n");

  // Unlike a payment's missing notes, an expense's NULL description fails the whole list. Index 4
  // counts from zero: id, kind, category, amount, description.
  exec(
      "INSERT INTO expenses (id, branch_id, category, amount, description) VALUES ('e2', 'main', 'Su', 5, "
      "NULL)");
  EXPECT_EQ(run("get_transaction_history").error(),
            "Invalid column type Null at index: 4, name: description");
}

TEST_F(Reports, global_search_finds_up_to_five_products_then_five_customers_with_a_bound_pattern) {
  for (int i = 0; i < 7; ++i)
    product("P" + std::to_string(i), "86900" + std::to_string(i), "Ürün a" + std::to_string(i));
  product("X", "", "Removed item", 0, 1, 0);
  for (int i = 0; i < 7; ++i)
    customer("C" + std::to_string(i), "Müşteri a" + std::to_string(i), 0, "0555" + std::to_string(i));
  // Reduces the hits to one letter each, P for a product and C for a customer, so one string shows
  // both the order and the two limits of five.
  auto kinds = [](const Json& hits) {
    std::string out;
    for (const auto& h : hits) out += h["kind"].get<std::string>().substr(0, 1);
    return out;
  };
  EXPECT_EQ(kinds(ok("global_search", {{"query", "a"}})), "PPPPPCCCCC");
  EXPECT_EQ(kinds(ok("global_search", {{"query", ""}})), "PPPPPCCCCC");
  // No name here holds an underscore, yet everything matches: the character acts as the LIKE
  // wildcard for any single character.
  EXPECT_EQ(kinds(ok("global_search", {{"query", "_"}})), "PPPPPCCCCC");
  // The quote is searched for as plain text and does not end the SQL string, so nothing matches.
  EXPECT_EQ(kinds(ok("global_search", {{"query", "' OR 1=1 --"}})), "");

  // The lower-case query finds "Removed item", so case is ignored and inactive products are
  // searched too.
  OJson hits = ordered("global_search", {{"query", "removed"}});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(dump_json(hits[0]), R"({"kind":"PRODUCT","id":"X","name":"Removed item","subtitle":null})");
  // A customer is also found by phone number, which becomes the subtitle. For a product the
  // barcode plays that part, as the last check shows.
  hits = ordered("global_search", {{"query", "05553"}});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(dump_json(hits[0]), R"({"kind":"CUSTOMER","id":"C3","name":"Müşteri a3","subtitle":"05553"})");
  EXPECT_EQ(ok("global_search", {{"query", "869004"}})[0]["subtitle"], "869004");
}

}  // namespace
}  // namespace tarnik::test
