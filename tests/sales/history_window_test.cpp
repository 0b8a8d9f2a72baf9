// The screens read the two history lists a window at a time, searched in the store, and the
// all-time lists go out in parts while they are read. Every window must be a stretch of the
// all-time list, and the parts joined the all-time answer, byte for byte.
#include <future>

#include "db/row_reader.h"
#include "lib/dispatcher.h"
#include "sales_fixture.h"

namespace tarnik::test {
namespace {

class HistoryWindow : public SalesStore {
 protected:
  void sale(const std::string& id, const std::string& stamp, const std::string& customer = "",
            const std::string& method = "CASH") {
    exec(
        "INSERT INTO sales (id, branch_id, user_id, total_amount, payment_method, customer_id, created_at) "
        "VALUES ('" +
        id + "', 'main', 'admin', 12.5, '" + method + "', " +
        (customer.empty() ? std::string("NULL") : "'" + customer + "'") + ", '" + stamp + "')");
  }
  void expense(const std::string& id, const std::string& category, const std::string& description,
               const std::string& date) {
    exec("INSERT INTO expenses (id, branch_id, category, amount, description, date) VALUES ('" + id +
         "', 'main', '" + category + "', 3, '" + description + "', '" + date + "')");
  }
  static Json page(std::int64_t offset, std::int64_t limit, const std::string& search = "",
                   bool count = false) {
    return {{"page", {{"offset", offset}, {"limit", limit}, {"search", search}, {"count", count}}}};
  }
  // The rows of the windows of `limit` rows from 0 to the end, joined into one array's text.
  std::string all_windows(const std::string& cmd, std::int64_t limit, const std::string& search = "") {
    std::string joined;
    for (std::int64_t at = 0;; at += limit) {
      Json w = ok(cmd, page(at, limit, search));
      const std::string text = dump_json(w["rows"]);
      if (w["rows"].empty()) break;
      joined += (joined.empty() ? "" : ",") + text.substr(1, text.size() - 2);
    }
    return "[" + joined + "]";
  }
  std::string ids(const Json& rows) {
    std::string out;
    for (const auto& r : rows) out += r["id"].get<std::string>() + ",";
    return out;
  }

  // A fixture of equal stamps within and across the lists, and stamps of other kinds.
  void mixed_history() {
    customer("C1", "İlker Şahin");
    customer("C2", "IŞIK Gıda");
    customer("C3", "ΟΔΟΣ");
    const char* stamps[] = {"2026-03-01T10:00:00Z",
                            "2026-03-01T10:00:00Z",
                            "2026-03-02T09:00:00.123+00:00",
                            "2026-02-28T23:59:59Z",
                            "now",
                            "2026-03-01T10:00:00Z"};
    for (int i = 0; i < 30; ++i) {
      sale("S" + std::to_string(100 + i), stamps[i % 6],
           i % 4 == 1   ? "C1"
           : i % 4 == 2 ? "C2"
           : i % 7 == 3 ? "C3"
                        : "",
           i % 3 ? "CASH" : "CREDIT_CARD");
    }
    exec("UPDATE sales SET created_at = 20260301 WHERE id = 'S105'");
    expense("E1", "Kira", "Mart KİRASI", "2026-03-01T10:00:00Z");
    expense("E2", "Fatura", "Elektrik", "2026-03-02T00:00:00.000Z");
    supplier("T1");
    exec(
        "INSERT INTO customer_ledger (id, customer_id, user_id, type, amount, notes, created_at) VALUES "
        "('L1', 'C1', 'admin', 'PAYMENT', 5, NULL, '2026-03-01T10:00:00Z'), "
        "('L2', 'C1', 'admin', 'SALE', 5, 'x', '2026-03-01T10:00:00Z')");
    exec(
        "INSERT INTO supplier_ledger (id, supplier_id, user_id, type, amount, notes, created_at) VALUES "
        "('P1', 'T1', 'admin', 'PAYMENT', 7, 'Straße', '2026-03-01T10:00:00Z')");
  }
};

TEST_F(HistoryWindow, windows_of_any_size_join_into_the_all_time_list) {
  mixed_history();
  const struct {
    const char* cmd;
    Json all_args;
  } lists[] = {{"get_sales_history", Json::object()}, {"get_transaction_history", Json::object()}};
  for (const auto& l : lists) {
    const std::string all = dump_json(ok(l.cmd, l.all_args));
    for (std::int64_t limit : {1, 2, 7, 1000}) {
      SCOPED_TRACE(std::string(l.cmd) + " by " + std::to_string(limit));
      EXPECT_EQ(all_windows(l.cmd, limit), all);
    }
    Json first = ok(l.cmd, page(0, 3, "", true));
    EXPECT_EQ(first["total"], ok(l.cmd, l.all_args).size());
    EXPECT_EQ(first["rows"].size(), 3u);
    EXPECT_TRUE(ok(l.cmd, page(0, 3))["total"].is_null());
    EXPECT_EQ(ok(l.cmd, page(5000, 10, "", true))["rows"], Json::array());
  }
  // The Parts' calls answer as they did: the same text with and without dates left out.
  EXPECT_EQ(text_of("get_sales_history", {{"startDate", nullptr}, {"endDate", nullptr}}),
            text_of("get_sales_history"));
}

TEST_F(HistoryWindow, the_search_covers_the_whole_history_with_the_pages_lower_case) {
  mixed_history();
  // What the page's own filter keeps, compared in the page's lower case (toLowerCase).
  const auto sales = ok("get_sales_history");
  auto page_rule = [&](const std::function<bool(const Json&)>& keep) {
    std::string out;
    for (const auto& s : sales)
      if (keep(s)) out += s["id"].get<std::string>() + ",";
    return out;
  };
  auto by_customer = [&](std::initializer_list<const char*> customers) {
    return page_rule([&](const Json& s) {
      for (const char* c : customers)
        if (!s["customer_id"].is_null() && s["customer_id"] == c) return true;
      return false;
    });
  };
  const struct {
    const char* search;
    std::string expected;
  } sales_cases[] = {
      {"s10", page_rule([](const Json& s) { return s["id"].get<std::string>().rfind("S10", 0) == 0; })},
      {"S12", page_rule([](const Json& s) { return s["id"].get<std::string>().rfind("S12", 0) == 0; })},
      {"lker", by_customer({"C1"})},
      {"İLKER", by_customer({"C1"})},  // "i̇lker" on both sides
      {"ilker", ""},                   // "İlker" lowers to "i̇lker", which holds no "ilker"
      {"şah", by_customer({"C1"})},
      {"ışık", ""},  // "IŞIK" lowers to "işik"
      {"işik", by_customer({"C2"})},
      {"οδος", by_customer({"C3"})},  // the final sigma
      {"οδοσ", ""},
      {"zzz", ""},
  };
  for (const auto& c : sales_cases) {
    SCOPED_TRACE(c.search);
    Json w = ok("get_sales_history", page(0, 1000, c.search, true));
    EXPECT_EQ(ids(w["rows"]), c.expected);
    EXPECT_EQ(w["total"], w["rows"].size());
    EXPECT_EQ(all_windows("get_sales_history", 2, c.search), dump_json(w["rows"]));
  }

  const auto history = ok("get_transaction_history");
  const struct {
    const char* search;
    std::string expected;
  } history_cases[] = {
      {"kira", "E1,"},  // the category, in lower case
      {"kİra", "E1,"},  // "mart ki̇rasi" holds "ki̇ra"
      {"STRASSE", ""},  // ß stays ß
      {"straße", "P1,"},
      {"tahsilat", "L1,"},  // the category of a collection; its missing note counts as empty
      {"ödeme", "P1,"},
  };
  for (const auto& c : history_cases) {
    SCOPED_TRACE(c.search);
    Json w = ok("get_transaction_history", page(0, 1000, c.search, true));
    EXPECT_EQ(ids(w["rows"]), c.expected);
    EXPECT_EQ(w["total"], w["rows"].size());
  }
  // Every sale's category and payment method, in the list's order.
  std::string satis, card, cash;
  for (const auto& e : history) {
    if (e["kind"] == "SALE") satis += e["id"].get<std::string>() + ",";
    if (e["description"] == "CREDIT_CARD") card += e["id"].get<std::string>() + ",";
    if (e["description"] == "CASH") cash += e["id"].get<std::string>() + ",";
  }
  // A sale is found by the Turkish name the cash book shows for its method too.
  for (const char* shown : {"nakit", "NAKİT", "Nakit", "NAKIT"}) {
    SCOPED_TRACE(shown);
    EXPECT_EQ(ids(ok("get_transaction_history", page(0, 1000, shown))["rows"]), cash);
  }
  for (const char* shown : {"kredi kartı", "KREDİ KARTI", "kartı"}) {
    SCOPED_TRACE(shown);
    EXPECT_EQ(ids(ok("get_transaction_history", page(0, 1000, shown, true))["rows"]), card);
  }
  EXPECT_EQ(ids(ok("get_transaction_history", page(0, 1000, "SATIŞ"))["rows"]), "");  // "satiş"
  EXPECT_EQ(ids(ok("get_transaction_history", page(0, 1000, "satış"))["rows"]), satis);
  EXPECT_EQ(ids(ok("get_transaction_history", page(0, 1000, "Credit_"))["rows"]), card);
  EXPECT_EQ(all_windows("get_transaction_history", 3, "a"),
            dump_json(ok("get_transaction_history", page(0, 1000, "a"))["rows"]));
}

TEST_F(HistoryWindow, a_window_out_of_bounds_or_of_the_wrong_form_is_refused) {
  const std::string bounds =
      "Liste Hatası: başlangıç 0 ya da daha büyük, satır sayısı 1 ile 1000 arasında olmalı.";
  const struct {
    Json page;
    std::string error;
  } cases[] = {
      {{{"offset", -1}, {"limit", 10}}, bounds},
      {{{"offset", 0}, {"limit", 0}}, bounds},
      {{{"offset", 0}, {"limit", 1001}}, bounds},
      {{{"limit", 10}}, "missing field `offset`"},
      {{{"offset", 0}, {"limit", 2.5}}, "invalid type: floating point `2.5`, expected i64"},
      {{{"offset", 0}, {"limit", 5}, {"search", 1}}, "invalid type: integer `1`, expected a string"},
      {{{"offset", 0}, {"limit", 5}, {"count", "yes"}}, "invalid type: string \"yes\", expected a boolean"},
      {Json::array({0, 5}), "invalid type: sequence, expected struct ListWindow"},
  };
  for (const char* cmd : {"get_sales_history", "get_transaction_history"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(cmd) + " " + c.page.dump());
      const std::string expected = c.error == bounds ? bounds : invalid_args("page", cmd, c.error);
      EXPECT_EQ(fails(cmd, {{"page", c.page}}), expected);
    }
  }
  EXPECT_EQ(fails("get_sales_history", {{"startDate", "2026-03-01"},
                                        {"endDate", "2026-03-31"},
                                        {"page", {{"offset", 0}, {"limit", 5}}}}),
            "Liste Hatası: sayfa tarih aralığıyla birlikte istenemez.");
  // A page of null is no page.
  EXPECT_EQ(text_of("get_transaction_history", {{"page", nullptr}}), text_of("get_transaction_history"));
}

// A call answered through a transport that takes the value in parts: the parts joined, and how
// the answer ended.
struct Parts {
  std::string text;
  int pieces = 0;
  std::optional<std::string> error;
  bool whole = false;  // answered in one piece instead
};

class HistoryParts : public HistoryWindow {
 protected:
  Parts in_parts(const std::string& cmd) {
    auto done = std::make_shared<std::promise<Parts>>();
    auto got = std::make_shared<Parts>();
    shell::Invoke inv;
    inv.cmd = cmd;
    inv.app = core->handle();
    inv.reply = shell::Reply(
        [done, got](bool ok, std::string json) {
          got->whole = true;
          got->text = std::move(json);
          if (!ok) got->error = got->text;
          done->set_value(*got);
        },
        [done, got](std::string text, bool end, std::optional<std::string> error) {
          got->text += text;
          ++got->pieces;
          if (end) {
            got->error = std::move(error);
            done->set_value(*got);
          }
        });
    core->route(std::move(inv));
    return done->get_future().get();
  }
};

TEST_F(HistoryParts, the_all_time_lists_go_out_in_parts_that_join_into_the_answer) {
  // Enough rows for several parts of a megabyte.
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
      "INSERT INTO sales (id, branch_id, user_id, total_amount, payment_method, created_at) "
      "SELECT printf('S%05d', i), 'main', 'admin', i / 7.0, 'CASH', "
      "strftime('%Y-%m-%dT%H:%M:%SZ', '2026-01-01', '+' || i || ' seconds') FROM n");
  for (const char* cmd : {"get_sales_history", "get_transaction_history"}) {
    SCOPED_TRACE(cmd);
    const Parts p = in_parts(cmd);
    EXPECT_FALSE(p.whole);
    EXPECT_FALSE(p.error);
    EXPECT_GT(p.pieces, 2);
    EXPECT_EQ(p.text, text_of(cmd));
  }
  // A row the records refuse once parts went out fails the answer with the engine's text.
  exec("UPDATE sales SET total_amount = 'x' WHERE id = 'S00003'");
  const std::string refused = fails("get_sales_history");
  for (const char* cmd : {"get_sales_history", "get_transaction_history"}) {
    SCOPED_TRACE(cmd);
    const Parts p = in_parts(cmd);
    ASSERT_TRUE(p.error);
    EXPECT_EQ(*p.error, fails(cmd));
    EXPECT_FALSE(p.whole);
  }
  EXPECT_EQ(refused.rfind("Invalid column type Text at index: 3", 0), 0u) << refused;
  // A refusal before anything went out is an ordinary rejection.
  exec("UPDATE sales SET total_amount = 1 WHERE id = 'S00003'");
  exec("UPDATE sales SET total_amount = 'x' WHERE id = 'S20000'");
  const Parts early = in_parts("get_sales_history");
  EXPECT_TRUE(early.whole);
  ASSERT_TRUE(early.error);
  EXPECT_EQ(Json::parse(*early.error).get<std::string>(), fails("get_sales_history"));
}

}  // namespace
}  // namespace tarnik::test
