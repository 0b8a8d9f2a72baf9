// The row writer (text straight from the statement's columns) against the record path (rows
// read into records, written by the value writer), byte for byte, on random rows: texts of any
// bytes, numbers of every size, whole numbers where floats belong, NULL where a column takes
// it, and now and then a value the record refuses, which must fail both the same way.
#include <cmath>
#include <cstring>

#include "db/row_reader.h"
#include "lib/dispatcher.h"
#include "sales_fixture.h"

namespace tarnik::test {
namespace {

// splitmix64: the same rows on every run and machine.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  std::string text() {
    static const char* pieces[] = {"a",    "Ş",    "\"", "\\", "\n", "\x01", "\x7f",
                                   "\xc3", "\xff", "€",  "𝄞",  " ",  "0"};
    std::string out;
    const auto n = below(12);
    for (std::uint64_t i = 0; i < n; ++i) {
      if (below(4) == 0) {
        out += static_cast<char>(below(256));
      } else {
        out += pieces[below(std::size(pieces))];
      }
    }
    return out;
  }
  double number() {
    switch (below(4)) {
      case 0: {
        double d;
        const std::uint64_t bits = next();
        std::memcpy(&d, &bits, sizeof d);
        return std::isnan(d) ? 0.5 : d;  // the engine stores NaN as NULL
      }
      case 1:
        return static_cast<double>(static_cast<std::int64_t>(next() >> below(64)));
      case 2:
        return static_cast<double>(below(100000)) / 100.0;
      default:
        return -static_cast<double>(below(1000)) / 3.0;
    }
  }
};

class RowWriterRandom : public SalesStore {
 protected:
  // The statement's rows as the records and the value writer give them, and as the row writer
  // writes them; both "ERR:" and the text for a failure.
  template <class R>
  std::pair<std::string, std::string> both(const std::string& sql) {
    return with_db([&](db::Database& d) {
      auto records_st = db::Stmt::prepare(d.conn(), sql);
      auto text_st = db::Stmt::prepare(d.conn(), sql);
      EXPECT_TRUE(records_st.ok() && text_st.ok());
      auto records = db::read_rows<R>(*records_st);
      std::string from_records = records ? dump_json(to_answer(records.value())) : "ERR:" + records.error();
      std::string text;
      auto done = db::write_rows_json(R::desc(), *text_st, text);
      std::string from_rows = done ? text : "ERR:" + done.error();
      return std::make_pair(from_records, from_rows);
    });
  }
  // Binds a value of a random storage class the column's record field takes (or, `wrong`, one
  // it refuses).
  void bind_text(db::Stmt& st, int i, Random& r, bool nullable, bool wrong) {
    if (wrong) {
      (void)st.bind_null(i);
    } else if (nullable && r.below(4) == 0) {
      (void)st.bind_null(i);
    } else if (r.below(6) == 0) {
      (void)st.bind(i, r.number());  // a number where a text belongs reads as its text
    } else {
      (void)st.bind(i, r.text());
    }
  }
  void bind_number(db::Stmt& st, int i, Random& r, bool wrong) {
    if (wrong) {
      (void)st.bind(i, r.text() + "x");
    } else if (r.below(3) == 0) {
      (void)st.bind(i, static_cast<std::int64_t>(r.next()));
    } else {
      (void)st.bind(i, r.number());
    }
  }
};

TEST_F(RowWriterRandom, the_row_writer_writes_the_records_bytes) {
  exec(
      "CREATE TABLE s (id, branch_id, user_id, total_amount, discount_amount, payment_method, customer_id, "
      "created_at, synced)");
  exec("CREATE TABLE h (id, kind, category, amount, description, date)");
  int refused = 0;
  int written = 0;
  for (std::uint64_t round = 0; round < 60; ++round) {
    Random r{round};
    SCOPED_TRACE("round " + std::to_string(round));
    exec("DELETE FROM s");
    exec("DELETE FROM h");
    // One round in four has one refused value somewhere.
    const std::uint64_t rows = 1 + r.below(40);
    const std::uint64_t wrong_at = r.below(4) == 0 ? r.below(rows * 9) : ~0ULL;
    with_db([&](db::Database& d) {
      auto s = db::Stmt::prepare(d.conn(), "INSERT INTO s VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
      auto h = db::Stmt::prepare(d.conn(), "INSERT INTO h VALUES (?, ?, ?, ?, ?, ?)");
      ASSERT_TRUE(s.ok() && h.ok());
      for (std::uint64_t row = 0; row < rows; ++row) {
        auto wrong = [&](int col) { return row * 9 + static_cast<std::uint64_t>(col) == wrong_at; };
        (void)s->reset();
        for (int c : {1, 2, 3, 6, 8}) bind_text(*s, c, r, false, wrong(c));
        bind_text(*s, 7, r, true, false);
        bind_number(*s, 4, r, wrong(4));
        bind_number(*s, 5, r, wrong(5));
        (void)s->bind(9, static_cast<std::int64_t>(r.below(3)) - 1);
        ASSERT_TRUE(s->exec().ok());
        (void)h->reset();
        for (int c : {1, 2, 3, 5, 6}) bind_text(*h, c, r, false, wrong(c));
        bind_number(*h, 4, r, wrong(4));
        ASSERT_TRUE(h->exec().ok());
      }
    });
    const auto sales = both<db::Sale>("SELECT * FROM s");
    EXPECT_EQ(sales.second, sales.first);
    const auto history = both<db::TransactionHistoryEntry>("SELECT * FROM h");
    EXPECT_EQ(history.second, history.first);
    for (const auto* list : {&sales, &history}) (list->first.rfind("ERR:", 0) == 0 ? refused : written)++;
  }
  // Both outcomes were met.
  EXPECT_GT(refused, 5);
  EXPECT_GT(written, 60);
}

}  // namespace
}  // namespace tarnik::test
