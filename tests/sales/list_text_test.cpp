// The long lists are written as text straight from the rows, and the day's figures take a
// shorter way through the index when the stamps allow it. Every answer must
// be, byte for byte, what the records and the value writer answer, however awkward the values.
#include <cmath>
#include <limits>

#include "db/row_reader.h"
#include "lib/dispatcher.h"
#include "sales_fixture.h"

namespace tarnik::test {
namespace {

// Texts that test the escaping: quotes, backslashes, every control byte, non-ASCII, text that
// is not well-formed UTF-8, long runs on either side of the eight-byte blocks.
std::vector<std::string> awkward_texts() {
  std::vector<std::string> t = {"",
                                "Şeker \"toz\" 1 kg",
                                "a\\b/c",
                                "€ 𝄞 çğıöşü ÇĞİÖŞÜ",
                                "tab\there\r\nnext",
                                std::string("nul\0byte", 8),
                                "\x7f",
                                "\xc3",
                                "ab\xff\xfe",
                                "\xed\xa0\x80",
                                "exactly8",
                                "sixteen bytes...",
                                std::string(37, 'x') + "\"" + std::string(9, 'y'),
                                std::string(64, 'z') + "ş"};
  for (int c = 1; c < 0x20; ++c) t.push_back("k" + std::string(1, static_cast<char>(c)) + "l");
  return t;
}

const double kNumbers[] = {0.0,
                           -0.0,
                           0.1,
                           12,
                           -3.5,
                           1234.56,
                           0.30000000000000004,
                           1e15,
                           999999999999999.0,
                           -999999999999999.0,
                           1e21,
                           1e-7,
                           2.5e-8,
                           123456789012345678.0,
                           1.0 / 3,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::infinity()};

class ListText : public SalesStore {
 protected:
  // Binds the values in order into one statement and runs it.
  template <class... A>
  void put(const char* sql, const A&... values) {
    with_db([&](db::Database& d) {
      auto st = db::Stmt::prepare(d.conn(), sql);
      ASSERT_TRUE(st.ok()) << st.error();
      ASSERT_TRUE(st->bind_all(values...).ok());
      auto done = st->exec();
      ASSERT_TRUE(done.ok()) << done.error();
    });
  }
  void sale_row(const std::string& id, const std::string& stamp, double total) {
    put("INSERT INTO sales (id, branch_id, user_id, total_amount, payment_method, created_at) VALUES (?, "
        "'main', 'admin', ?, 'CASH', ?)",
        id, total, stamp);
  }
  template <class R>
  static std::string value_text(const Result<std::vector<R>>& records) {
    EXPECT_TRUE(records.ok()) << records.error();
    return records ? dump_json(to_answer(records.value())) : "";
  }
  // The rows of a statement read into records by the row reader.
  template <class R, class... A>
  Result<std::vector<R>> records(const std::string& sql, const A&... args) {
    return with_db([&](db::Database& d) { return db::query<R>(d.conn(), sql, args...); });
  }
  static constexpr const char* kSaleColumns =
      "SELECT id, branch_id, user_id, total_amount, discount_amount, payment_method, customer_id, "
      "created_at, "
      "synced FROM sales";
  // The sales of the days from a to b as the plain sorted statement reads them: newest stamp
  // first, equal stamps in the order they were stored.
  Result<std::vector<db::Sale>> sales_of_days(const std::string& a, const std::string& b) {
    return records<db::Sale>(
        std::string(kSaleColumns) +
            " WHERE date(created_at) BETWEEN date(?) AND date(?) ORDER BY created_at DESC, "
            "rowid",
        a, b);
  }
  std::string history_records(const std::string& a, const std::string& b) {
    return value_text(sales_of_days(a, b));
  }
  std::string history(const std::string& a, const std::string& b) {
    return text_of("get_sales_history", {{"startDate", a}, {"endDate", b}});
  }
  // Column 0 of every row, joined by commas.
  std::string first_column(const std::string& sql) {
    return with_db([&](db::Database& d) {
      std::string out;
      auto st = db::Stmt::prepare(d.conn(), sql);
      EXPECT_TRUE(st.ok()) << st.error();
      while (st && *st->step()) out += st->text(0) + ",";
      return out;
    });
  }
};

TEST_F(ListText, the_product_list_is_the_value_writers_text_for_awkward_rows) {
  const auto texts = awkward_texts();
  for (size_t i = 0; i < texts.size(); ++i) {
    const double a = kNumbers[i % std::size(kNumbers)], b = kNumbers[(i + 7) % std::size(kNumbers)];
    const std::optional<std::string> barcode =
        i % 3 ? std::optional<std::string>(texts[(i * 5 + 1) % texts.size()] + std::to_string(i))
              : std::nullopt;
    put("INSERT INTO products (id, branch_id, barcode, name, category_id, unit, purchase_price, sale_price, "
        "tax_rate, stock_quantity, min_stock_level, is_favorite, is_active, updated_at, tare_weight) VALUES "
        "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)",
        "p" + std::to_string(i) + texts[i], i % 2 ? std::optional<std::string>() : "main", barcode,
        texts[(i * 7 + 3) % texts.size()], std::optional<std::string>(), texts[i], a, b,
        std::int64_t{i % 2 ? std::numeric_limits<std::int32_t>::min()
                           : std::numeric_limits<std::int32_t>::max()},
        static_cast<std::int64_t>(i) - 5, -a, static_cast<std::int64_t>(i % 3) - 1, texts[i], b);
  }
  // Whole numbers kept in REAL columns, a number where a text belongs, a stamp as a number.
  exec(
      "INSERT INTO products (id, name, unit, sale_price, stock_quantity, tax_rate, updated_at) VALUES "
      "('q1', 'Bir', 'adet', 7, 250.0, 0, 20260101)");
  exec("UPDATE products SET name = 42.5 WHERE id = 'q1'");
  const std::string expected = with_db([](db::Database& d) { return value_text(d.get_products()); });
  EXPECT_GT(expected.size(), 1000u);
  EXPECT_EQ(text_of("get_products"), expected);

  // The rows form names the keys once, in the record's order; each row named by them is the
  // product of the plain list.
  const Json rows = Json::parse(text_of("get_products", {{"form", "rows"}}));
  std::vector<std::string> keys;
  for (const auto& f : db::Product::desc().fields) keys.emplace_back(f.key);
  ASSERT_EQ(rows["keys"], Json(keys));
  Json named = Json::array();
  for (const auto& r : rows["rows"]) {
    ASSERT_EQ(r.size(), keys.size());
    Json p = Json::object();
    for (size_t k = 0; k < keys.size(); ++k) p[keys[k]] = r[k];
    named.push_back(std::move(p));
  }
  EXPECT_EQ(named, Json::parse(expected));
  EXPECT_EQ(fails("get_products", {{"form", "objects"}}), "Liste Hatası: bilinmeyen liste biçimi: objects");

  // A row the records refuse fails the text the same way, in either form.
  exec(
      "INSERT INTO products (id, name, unit, sale_price, tax_rate) VALUES ('big', 'Aşırı', 'adet', 1, "
      "3000000000)");
  auto records = with_db([](db::Database& d) { return d.get_products(); });
  ASSERT_FALSE(records.ok());
  EXPECT_EQ(fails("get_products"), records.error());
  EXPECT_EQ(fails("get_products", {{"form", "rows"}}), records.error());
  EXPECT_EQ(records.error(), "Integer 3000000000 out of range at index 8");
}

TEST_F(ListText, the_transaction_history_keeps_the_order_of_the_four_lists_for_equal_dates) {
  // Equal dates within each list and across the lists, and dates of other types.
  const char* dates[] = {"2026-03-01T10:00:00Z", "2026-03-01T10:00:00Z", "2026-03-02T09:00:00.123+00:00",
                         "2026-03-01T10:00:00Z"};
  const auto texts = awkward_texts();
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i);
    sale_row("s" + n, dates[i % 4], kNumbers[i % std::size(kNumbers)]);
    put("INSERT INTO expenses (id, branch_id, category, amount, description, date) VALUES (?, 'main', ?, ?, "
        "?, ?)",
        "e" + n, texts[static_cast<size_t>(i) % texts.size()], kNumbers[(i + 3) % std::size(kNumbers)],
        texts[static_cast<size_t>(i + 5) % texts.size()], dates[(i + 1) % 4]);
  }
  customer("C1", "Ayşe");
  supplier("T1");
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    put("INSERT INTO customer_ledger (id, customer_id, user_id, type, amount, notes, created_at) VALUES (?, "
        "'C1', 'admin', ?, 5, ?, ?)",
        "c" + n, i == 3 ? "SALE" : "PAYMENT", i % 2 ? std::optional<std::string>() : texts[7], dates[i]);
    put("INSERT INTO supplier_ledger (id, supplier_id, user_id, type, amount, notes, created_at) VALUES (?, "
        "'T1', 'admin', 'PAYMENT', 7, ?, ?)",
        "t" + n, i % 2 ? std::optional<std::string>("not") : std::nullopt, dates[(i + 2) % 4]);
  }
  exec(
      "INSERT INTO expenses (id, branch_id, category, amount, description, date) VALUES "
      "('e-num', 'main', 'c', 1, 'd', 2461390.5)");
  exec("UPDATE sales SET created_at = 20260301 WHERE id = 's5'");

  // The statement of the four lists, joined and sorted as one.
  const std::string statement =
      "SELECT id, 'SALE' AS kind, 'Satış' AS category, total_amount AS amount, payment_method AS "
      "description, created_at AS date FROM sales "
      "UNION ALL SELECT id, 'EXPENSE', category, amount, description, date FROM expenses "
      "UNION ALL SELECT id, 'PAYMENT_IN', 'Müşteri Tahsilat', amount, COALESCE(notes, ''), created_at "
      "FROM customer_ledger WHERE type = 'PAYMENT' "
      "UNION ALL SELECT id, 'PAYMENT_OUT', 'Tedarikçi Ödeme', amount, COALESCE(notes, ''), created_at "
      "FROM supplier_ledger WHERE type = 'PAYMENT' "
      "ORDER BY date DESC";
  const std::string plain = first_column(statement);
  std::string ids;
  for (const auto& e : ok("get_transaction_history")) ids += e["id"].get<std::string>() + ",";
  EXPECT_EQ(ids, plain);
  EXPECT_EQ(text_of("get_transaction_history"), value_text(records<db::TransactionHistoryEntry>(statement)));
}

TEST_F(ListText, the_history_read_through_the_index_answers_what_the_sorted_statement_answers) {
  // The program's two stamp forms, fractions of 3, 6 and 9 digits, runs of equal stamps (one
  // straddling two days), a run at the very start of the list.
  const std::vector<std::string> stamps = {
      "2026-03-31T23:59:59Z",
      "2026-03-31T23:59:59Z",
      "2026-03-31T23:59:59Z",
      "2026-03-31T23:59:59.999999999+00:00",
      "2026-03-15T08:00:00+00:00",
      "2026-03-15T08:00:00Z",
      "2026-03-15T08:00:00.5+00:00",
      "2026-03-15T08:00:00.500+00:00",
      "2026-03-15T08:00:00.500000+00:00",
      "2026-03-15T08:00:00.500000+00:00",
      "2026-03-01T00:00:00.000+00:00",
      "2026-03-01T00:00:00Z",
      "2026-03-01T00:00:00Z",
      "2026-02-28T23:59:59.999+00:00",
      "2026-04-01T00:00:00Z",
      "2026-03-10",
      "2026-03-10 12:00:00",
      "2026-03-10T12:00:00Z",
  };
  for (size_t i = 0; i < stamps.size(); ++i) {
    sale_row("s" + std::to_string(100 + (i * 7) % stamps.size()), stamps[i],
             kNumbers[i % std::size(kNumbers)]);
  }
  const std::vector<std::pair<std::string, std::string>> ranges = {
      {"2026-03-01", "2026-03-31"}, {"2026-03-15", "2026-03-15"}, {"2026-03-31", "2026-04-30"},
      {"2026-02-01", "2026-02-28"}, {"2026-03-05", "2026-03-01"}, {"abc", "2026-03-31"}};
  auto check_all = [&](const char* what) {
    for (const auto& [a, b] : ranges) {
      SCOPED_TRACE(std::string(what) + ": " + a + " .. " + b);
      EXPECT_EQ(history(a, b), history_records(a, b));
    }
    EXPECT_EQ(text_of("get_sales_history"),
              value_text(records<db::Sale>(std::string(kSaleColumns) + " ORDER BY created_at DESC")));
  };
  check_all("stamps as the program writes them");
  // The equal stamps come in the order the rows were stored, as the sort leaves them.
  std::string ids;
  for (const auto& s : ok("get_sales_history", {{"startDate", "2026-03-31"}, {"endDate", "2026-03-31"}})) {
    ids += s["id"].get<std::string>() + ",";
  }
  EXPECT_EQ(ids, "s100,s107,s114,s103,");

  // Stamps whose date() is not their text's: the sorted statement answers.
  sale_row("odd1", "2026-03-16T01:00:00+03:00", 1);  // 2026-03-15 in UTC, sorts after that day's rows
  check_all("with an offset");
  sale_row("odd2", "now", 2);
  check_all("with the word now");
  exec("UPDATE sales SET created_at = 2461120.5 WHERE id = 'odd2'");  // a number: 2026-03-21
  check_all("with a number");

  // A row the records refuse: the sorted statement's first refusal is the answer.
  exec("UPDATE sales SET discount_amount = NULL WHERE id = 's100'");
  exec("UPDATE sales SET synced = 'yes' WHERE id = 's107'");
  auto refused = sales_of_days("2026-03-01", "2026-03-31");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(fails("get_sales_history", {{"startDate", "2026-03-01"}, {"endDate", "2026-03-31"}}),
            refused.error());
  exec("DELETE FROM sales WHERE id LIKE 'odd%'");
  EXPECT_EQ(fails("get_sales_history", {{"startDate", "2026-03-01"}, {"endDate", "2026-03-31"}}),
            refused.error());
}

TEST_F(ListText, the_days_figures_add_in_the_order_of_the_stamps) {
  // Amounts whose sum depends on the order of the additions, stored out of the stamps' order,
  // in both stamp forms.
  const double amounts[] = {1e16, 1.0, -1e16, 0.1, 0.2, 0.3, 1e-3, 12345.678};
  const char* times[] = {"T10:00:00Z", "T09:00:00.250+00:00",    "T11:00:00+00:00", "T08:00:00Z",
                         "T10:00:00Z", "T07:30:00.000000+00:00", "T12:00:00Z",      "T10:00:00.5Z"};
  for (size_t i = 0; i < std::size(amounts); ++i) {
    put("INSERT INTO sales (id, branch_id, user_id, total_amount, payment_method, created_at) VALUES (?, "
        "'main', 'admin', ?, 'CASH', date('now') || ?)",
        "d" + std::to_string(i), amounts[i], times[i]);
  }
  exec(
      "INSERT INTO sales (id, branch_id, user_id, total_amount, payment_method, created_at) VALUES "
      "('y', 'main', 'admin', 5, 'CASH', date('now', '-1 day') || 'T12:00:00Z')");
  // The figures of the day's amounts added in the given order.
  auto added = [&](const std::string& ordered_amounts) {
    return with_db([&](db::Database& d) {
      auto st =
          db::Stmt::prepare(d.conn(), "SELECT COALESCE(SUM(t), 0.0), COUNT(*), COALESCE(AVG(t), 0.0) FROM (" +
                                          ordered_amounts + ")");
      EXPECT_TRUE(st.ok()) << st.error();
      EXPECT_TRUE(*st->step());
      return dump_json(
          to_json(db::DailySummary{st->real(0), static_cast<std::int32_t>(st->integer(1)), st->real(2)}));
    });
  };
  const std::string by_stamp = added(
      "SELECT total_amount t FROM sales WHERE date(created_at) = date('now') ORDER BY created_at, rowid");
  EXPECT_NE(by_stamp,
            added("SELECT total_amount t FROM sales WHERE date(created_at) = date('now') ORDER BY rowid"));
  EXPECT_EQ(text_of("get_daily_summary"), by_stamp);
  // Stamps that are numbers or the word "now": the texts first, then the numbers, then "now".
  exec(
      "INSERT INTO sales (id, branch_id, user_id, total_amount, payment_method, created_at) VALUES "
      "('w', 'main', 'admin', 0.7, 'CASH', 'NOW'), ('n', 'main', 'admin', 1e16, 'CASH', julianday('now'))");
  EXPECT_EQ(
      text_of("get_daily_summary"),
      added("SELECT t FROM (SELECT total_amount t, typeof(created_at) = 'text' AND created_at NOT LIKE 'now' "
            "AS plain, created_at LIKE 'now' AS word, created_at c, rowid r FROM sales WHERE "
            "date(created_at) = date('now')) ORDER BY plain DESC, word, c, r"));
}

}  // namespace
}  // namespace tarnik::test
