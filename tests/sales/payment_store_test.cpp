// The store's payments: the table and the sale column an older file gains, the store's own
// guards against a second unfinished payment and a second sale of one payment, and the
// recording that writes a payment's sale and its state together.
#include <sqlite3.h>

#include "app_context/services.h"
#include "db/database.h"
#include "sales_fixture.h"

namespace tarnik::test {
namespace {

// The engine's text for SQL that fails, "" when it runs.
std::string sql_error(sqlite3* conn, const char* sql) {
  // Stays null when the engine fails without a message, which the "?" below stands for. A message
  // belongs to SQLite, so it is copied into a string before sqlite3_free gives it back.
  char* msg = nullptr;
  if (sqlite3_exec(conn, sql, nullptr, nullptr, &msg) == SQLITE_OK) return "";
  std::string text = msg ? msg : "?";
  sqlite3_free(msg);
  return text;
}

// A sale of a single line whose total is worked out from the line, so the two agree: sale_of("A",
// 2, 12) gives 24, the default amount of asked().
db::SaleRequest sale_of(const std::string& product, double qty, double price) {
  db::SaleRequest r;
  r.branch_id = "main";
  r.user_id = "admin";
  r.payment_method = "CREDIT_CARD";
  r.total_amount = qty * price;
  r.items.push_back({product, qty, price, 0.0, qty * price});
  return r;
}

// A payment before any verdict, with its copy left unset. Its sale is "{}", which is not the empty
// text, so tests can tell a sale still kept from one given up.
db::StoredPayment asked(const std::string& id, double amount = 24) {
  db::StoredPayment p;
  p.id = id;
  p.method = "CREDIT_CARD";
  p.amount = amount;
  p.sale = "{}";
  p.created_at = "2024-05-01T10:00:00Z";
  return p;
}

// An approval with the money taken. Its time is 30 seconds after the created_at of asked(), so a
// row shows which of the two times was written to it.
db::PaymentVerdict approval(const char* at = "2024-05-01T10:00:30Z") {
  db::PaymentVerdict v;
  v.outcome = "approved";
  v.message = "İşlem Başarılı (GENERIC). Fiş ÖKC üzerinden kesildi.";
  v.reply = "APPROVED";
  v.taken = true;
  v.at = at;
  return v;
}

// Product A is stored before each test because a sale's items are held to the products by a
// foreign key: sale_of("A", ...) can be written, while sale_of("nope", ...) fails at its item.
class PaymentStore : public SalesStore {
 protected:
  void SetUp() override {
    SalesStore::SetUp();
    product("A", "8690001", "Ayran", 10, 12);
  }
};

// A plain TEST, since the fixture would make an up-to-date store before the older file could be
// put in place. The file is built by hand, opened by init_database, and then checked twice: its
// schema by direct queries and its sale through the command.
TEST(PaymentStoreOpen, an_older_file_gains_the_payments_table_and_the_sale_column_and_keeps_its_sales) {
  TempDir tmp;
  {
    sqlite3* c = nullptr;
    // init_database is given only the directory, so the file must carry the name it looks for
    // there. The handle is closed at the end of this block, before the program opens the same
    // file.
    ASSERT_EQ(sqlite3_open((tmp.path() / "tarnik.db").c_str(), &c), SQLITE_OK);
    // Neither a payments table nor a payment_id column is here, and one sale is stored so that the
    // opening has a row to keep.
    const char* old_schema = R"(
      CREATE TABLE sales (id TEXT PRIMARY KEY, branch_id TEXT NOT NULL, user_id TEXT NOT NULL,
        total_amount DECIMAL(12, 2) NOT NULL, discount_amount DECIMAL(12, 2) DEFAULT 0.00,
        payment_method TEXT NOT NULL, customer_id TEXT, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
        synced BOOLEAN DEFAULT FALSE);
      INSERT INTO sales (id, branch_id, user_id, total_amount, payment_method, created_at)
        VALUES ('s1', 'main', 'admin', 10, 'CASH', '2024-01-02T03:04:05Z');
    )";
    ASSERT_EQ(sqlite3_exec(c, old_schema, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(c);
  }
  auto core = make_core();
  auto state = std::make_shared<CoreState>();
  // What the opening prints is captured and dropped. The capture ends before the ASSERT below,
  // which could otherwise leave the test with stdout still captured.
  testing::internal::CaptureStdout();
  auto opened = db::Database::init_database(tmp.path(), app_context::service_config().initial_admin_password);
  (void)testing::internal::GetCapturedStdout();
  ASSERT_TRUE(opened.ok()) << opened.error();
  state->db = std::make_shared<DbMutex>(std::move(opened).value());
  core->handle().manage(state);

  {
    // The guard lives only in this block, so the lock is free again when the command below reads
    // through the same state.
    auto g = state->db->lock();
    ASSERT_TRUE(g.ok());
    // query_rows joins columns with "|", ends each row with a newline and writes NULL as <null>. A
    // missing column would give "" here, not an error.
    EXPECT_EQ(query_rows(**g, "SELECT name FROM pragma_table_info('sales') WHERE name = 'payment_id'"),
              "payment_id\n");
    EXPECT_EQ(query_rows(**g, "SELECT COUNT(*) FROM payments"), "0\n");
    // An index made by a CREATE INDEX statement keeps its text in sqlite_master, while one SQLite
    // makes for itself has NULL there. With no such index there would be no row at all.
    EXPECT_EQ(query_rows(**g, "SELECT sql IS NOT NULL FROM sqlite_master WHERE name = 'idx_sales_payment'"),
              "1\n");
    EXPECT_EQ(query_rows(**g, "SELECT id, payment_id FROM sales"), "s1|<null>\n");
  }
  // The sale lists answer the records as before: no key for the new column.
  EXPECT_EQ(
      call(*core, "get_recent_sales").json,
      R"([{"id":"s1","branch_id":"main","user_id":"admin","total_amount":10.0,"discount_amount":0.0,)"
      R"("payment_method":"CASH","customer_id":null,"created_at":"2024-01-02T03:04:05Z","synced":false}])");
}

TEST_F(PaymentStore, the_store_refuses_a_second_sale_of_one_payment_even_written_directly) {
  exec(
      "INSERT INTO sales (id, branch_id, user_id, total_amount, payment_method, payment_id) "
      "VALUES ('s1', 'main', 'admin', 1, 'CASH', 'P1')");
  auto g = state->db->lock();
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(sql_error((*g)->conn(),
                      "INSERT INTO sales (id, branch_id, user_id, total_amount, payment_method, payment_id) "
                      "VALUES ('s2', 'main', 'admin', 1, 'CASH', 'P1')"),
            "UNIQUE constraint failed: sales.payment_id");
  // Sales without a payment are not held by the index.
  EXPECT_EQ(sql_error((*g)->conn(),
                      "INSERT INTO sales (id, branch_id, user_id, total_amount, payment_method) "
                      "VALUES ('s3', 'main', 'admin', 1, 'CASH'), ('s4', 'main', 'admin', 1, 'CASH')"),
            "");
  // The rows are s1, s3 and s4, as s2 was refused. COUNT(payment_id) skips NULL and so counts s1
  // alone; a unique index takes any number of NULLs.
  EXPECT_EQ(query_rows(**g, "SELECT COUNT(*), COUNT(payment_id) FROM sales"), "3|1\n");
}

// The rule rests on open_slot, a unique column: an unfinished payment holds 1 there, so a second
// one collides, while closed payments hold NULL and never do. add_payment answers with its own
// text, and only a row written by hand shows the engine's.
TEST_F(PaymentStore, the_store_holds_one_unfinished_payment_and_any_number_of_closed_ones) {
  with_db([](db::Database& d) {
    ASSERT_TRUE(d.add_payment(asked("P1")).ok());
    EXPECT_EQ(d.add_payment(asked("P2")).error(), db::kPaymentOpenText);
    // Written by hand, the store itself refuses it.
    EXPECT_EQ(sql_error(d.conn(),
                        "INSERT INTO payments (id, state, open_slot, method, amount, sale, created_at, "
                        "updated_at) VALUES ('P3', 'asked', 1, 'CASH', 1, '{}', 'x', 'x')"),
              "UNIQUE constraint failed: payments.open_slot");
    // Cancelling sets open_slot to NULL, which lets P2 in below under the same id that was refused
    // above.
    ASSERT_TRUE(d.cancel_payment("P1").ok());
    EXPECT_FALSE(d.get_open_payment()->has_value());
    ASSERT_TRUE(d.add_payment(asked("P2")).ok());
    ASSERT_EQ(d.get_open_payment()->value().id, "P2");
    EXPECT_EQ(query_rows(d, "SELECT id, state, open_slot FROM payments ORDER BY id"),
              "P1|cancelled|<null>\nP2|asked|1\n");
  });
}

TEST_F(PaymentStore, a_recording_writes_the_sale_with_the_payment_id_and_the_verdicts_time) {
  with_db([](db::Database& d) {
    ASSERT_TRUE(d.add_payment(asked("P1")).ok());
    auto sale_id = d.record_payment("P1", sale_of("A", 2, 12), approval());
    ASSERT_TRUE(sale_id.ok()) << sale_id.error();
    // The sale is dated 10:00:30, the verdict's time, and not 10:00:00, when the payment was
    // asked.
    EXPECT_EQ(query_rows(d, "SELECT id, payment_id, created_at, total_amount FROM sales"),
              *sale_id + "|P1|2024-05-01T10:00:30Z|24\n");
    EXPECT_EQ(query_rows(d, "SELECT COUNT(*) FROM sale_items WHERE sale_id = '" + *sale_id + "'"), "1\n");
    // A recorded payment still holds slot 1. It stays the open one until close_recorded_payment,
    // so no new payment can start before that.
    EXPECT_EQ(
        query_rows(d, "SELECT state, open_slot, outcome, reply, taken, sale_id, verdict_at FROM payments"),
        "recorded|1|approved|APPROVED|1|" + *sale_id + "|2024-05-01T10:00:30Z\n");

    // A second recording of the same payment writes nothing.
    EXPECT_EQ(d.record_payment("P1", sale_of("A", 2, 12), approval()).error(), db::kPaymentGoneText);
    EXPECT_EQ(query_rows(d, "SELECT COUNT(*) FROM sales"), "1\n");
    // Closing frees the slot but does not make the payment recordable again: the next call is
    // refused just as it was before the close.
    ASSERT_TRUE(d.close_recorded_payment("P1").ok());
    EXPECT_EQ(d.record_payment("P1", sale_of("A", 2, 12), approval()).error(), db::kPaymentGoneText);
    EXPECT_EQ(query_rows(d, "SELECT COUNT(*), (SELECT COUNT(*) FROM sale_items) FROM sales"), "1|1\n");
  });
}

TEST_F(PaymentStore, a_recording_that_fails_leaves_the_payment_as_it_was_and_no_row_of_the_sale) {
  with_db([](db::Database& d) {
    ASSERT_TRUE(d.add_payment(asked("P1")).ok());
    // Without a sale, settle_payment writes the verdict alone, so the failing recording below
    // starts from "approved" and must leave that state behind.
    ASSERT_TRUE(d.settle_payment("P1", approval(), nullptr).ok());
    // An unknown product fails the sale at its item.
    EXPECT_EQ(d.record_payment("P1", sale_of("nope", 1, 5), approval()).error(),
              "FOREIGN KEY constraint failed");
    // record_payment hands its failure to the caller only; the error column stays NULL.
    // settle_payment differs: it stores the text of a refused sale in that column.
    EXPECT_EQ(query_rows(d, "SELECT state, open_slot, sale_id, error FROM payments"),
              "approved|1|<null>|<null>\n");
    EXPECT_EQ(query_rows(d,
                         "SELECT (SELECT COUNT(*) FROM sales), (SELECT COUNT(*) FROM sale_items), "
                         "(SELECT COUNT(*) FROM stock_transactions)"),
              "0|0|0\n");
    // Autocommit is back on, so the failed recording left no transaction open on the connection
    // for later writes to fall into.
    EXPECT_EQ(sqlite3_get_autocommit(d.conn()), 1);
  });
}

TEST_F(PaymentStore, each_write_starts_only_from_its_own_states) {
  with_db([](db::Database& d) {
    ASSERT_TRUE(d.add_payment(asked("P1")).ok());
    // P1 is still "asked", and only a recorded payment can be closed. An unknown id, as in the
    // next line, gets the same answer as a wrong state.
    EXPECT_EQ(d.close_recorded_payment("P1").error(), db::kPaymentGoneText);
    EXPECT_EQ(d.cancel_payment("other").error(), db::kPaymentGoneText);
    ASSERT_TRUE(d.settle_payment("P1", approval(), nullptr).ok());
    // A verdict is written once, from "asked".
    db::PaymentVerdict refusal;
    refusal.outcome = "refused";
    EXPECT_EQ(d.settle_payment("P1", refusal, nullptr).error(), db::kPaymentGoneText);
    // What the terminal took is not cancelled.
    EXPECT_EQ(d.cancel_payment("P1").error(), db::kPaymentGoneText);
    EXPECT_EQ(query_rows(d, "SELECT state, open_slot, outcome, taken, error FROM payments"),
              "approved|1|approved|1|<null>\n");
    ASSERT_TRUE(d.set_payment_error("P1", "disk I/O error").ok());
    EXPECT_EQ(query_rows(d, "SELECT error FROM payments"), "disk I/O error\n");
  });
}

// The terminal's verdict as the desk writes it: with the sale to record, alone when the sale
// cannot be written, and nothing at all while another program holds the store's lock.
TEST_F(PaymentStore, a_verdict_is_written_with_its_sale_alone_or_not_at_all) {
  // The cases share one store, each with its own payment. When the store refuses the sale, the
  // call still succeeds: the sale is undone, the verdict stays and the reason goes into the error
  // column, so the row still says the money was taken. Under a lock the call fails and the row
  // stays "asked".
  struct Case {
    const char* name;
    db::SaleRequest sale;
    bool with_sale;
    bool locked;
    std::string error;  // of the call; "" : it succeeds
    std::string row;    // state|outcome|taken|error|sale written
  } cases[] = {
      {"recorded", sale_of("A", 2, 12), true, false, "", "recorded|approved|1|<null>|1\n"},
      {"the verdict alone", sale_of("A", 2, 12), false, false, "", "approved|approved|1|<null>|0\n"},
      {"a sale the store refuses", sale_of("nope", 1, 5), true, false, "",
       "approved|approved|1|FOREIGN KEY constraint failed|0\n"},
      {"a busy store", sale_of("A", 2, 12), true, true, "database is locked", "asked|<null>|0|<null>|0\n"},
      {"a busy store, the verdict alone", sale_of("A", 2, 12), false, true, "database is locked",
       "asked|<null>|0|<null>|0\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "P" + std::to_string(++n);
    // Added before the other connection takes its lock, which would refuse this write too.
    with_db([&](db::Database& d) { ASSERT_TRUE(d.add_payment(asked(id)).ok()); });
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((tmp.path() / "tarnik.db").c_str(), &other), SQLITE_OK);
    if (c.locked) {
      // BEGIN IMMEDIATE takes the write lock at once, without writing anything, so a write through
      // the store's own connection meets "database is locked".
      ASSERT_EQ(sql_error(other, "BEGIN IMMEDIATE"), "");
    }
    const Status written = with_db(
        [&](db::Database& d) { return d.settle_payment(id, approval(), c.with_sale ? &c.sale : nullptr); });
    // Closing the connection rolls back its transaction and frees the lock, which the UPDATE at
    // the end of the loop needs.
    sqlite3_close(other);
    EXPECT_EQ(written.ok() ? "" : written.error(), c.error);
    // Sales are counted by this payment's id, so the one written in the first case does not show
    // in the later ones.
    EXPECT_EQ(
        rows("SELECT state, outcome, taken, error, (SELECT COUNT(*) FROM sales WHERE payment_id = p.id) "
             "FROM payments p WHERE id = '" +
             id + "'"),
        c.row);
    EXPECT_FALSE(in_transaction());
    // Frees the slot for the next case's add_payment. It is done by hand because the cases end in
    // different states, and cancel_payment refuses a payment whose money was taken.
    exec("UPDATE payments SET open_slot = NULL WHERE id = '" + id + "'");
  }
}

TEST_F(PaymentStore, a_payment_that_ends_gives_up_its_sale_and_copy_and_nothing_else) {
  auto with_copy = [](const std::string& id) {
    db::StoredPayment p = asked(id);
    p.copy = R"({"method":"KART"})";
    return p;
  };
  // Every column but the two that go, to compare before and after the close.
  const std::string kept =
      "SELECT id, state, method, amount, outcome, message, reply, taken, error, sale_id, verdict_at, "
      "created_at FROM payments WHERE id = ";
  with_db([&](db::Database& d) {
    ASSERT_TRUE(d.add_payment(with_copy("P1")).ok());
    ASSERT_TRUE(d.record_payment("P1", sale_of("A", 2, 12), approval()).ok());
  });
  // Recorded but not yet seen, it still keeps them.
  EXPECT_EQ(rows("SELECT sale <> '', copy FROM payments"), "1|{\"method\":\"KART\"}\n");
  // Taken after the recording and before the close, so the comparison further down shows only what
  // the close changed.
  const std::string recorded = rows(kept + "'P1'");
  with_db([](db::Database& d) { ASSERT_TRUE(d.close_recorded_payment("P1").ok()); });
  with_db([&](db::Database& d) {
    ASSERT_TRUE(d.add_payment(with_copy("P2")).ok());
    // Nothing was taken here, so cancel_payment accepts P2 below, unlike the approved payment of
    // the test of the states.
    ASSERT_TRUE(d.settle_payment(
                     "P2",
                     db::PaymentVerdict{"refused", "GENERIC Hatası: NO", "NO", false, "2024-05-01T10:00:30Z"},
                     nullptr)
                    .ok());
  });
  const std::string refused = rows(kept + "'P2'");
  with_db([](db::Database& d) { ASSERT_TRUE(d.cancel_payment("P2").ok()); });
  // The two are given up differently: sale becomes the empty text and copy becomes NULL.
  EXPECT_EQ(rows("SELECT id, sale, copy, open_slot FROM payments ORDER BY id"),
            "P1||<null>|<null>\nP2||<null>|<null>\n");
  EXPECT_EQ(rows(kept + "'P1'"), recorded);
  // The state is the second column, so the first "|refused|" is the state and not the outcome
  // further on. Only the state turns to "cancelled"; the outcome still says "refused".
  EXPECT_EQ(rows(kept + "'P2'"), std::string(refused).replace(refused.find("|refused|"), 9, "|cancelled|"));
  // Nothing reads a closed payment: none is open.
  with_db([](db::Database& d) { EXPECT_FALSE(d.get_open_payment()->has_value()); });
}

// Payments closed by an older program kept their sale and copy: the store gives them up when it
// opens, and keeps the unfinished one whole.
TEST_F(PaymentStore, payments_closed_before_give_up_their_sale_and_copy_when_the_store_opens) {
  const std::string kept =
      "SELECT id, state, open_slot, method, amount, outcome, taken, sale_id FROM payments ORDER BY id";
  // Written directly, since closing through the store would already clear the sale and copy. P1
  // and P2 are closed, with no slot, yet keep theirs; P3 is unfinished and holds the slot.
  exec(
      "INSERT INTO payments (id, state, open_slot, method, amount, sale, copy, outcome, taken, sale_id, "
      "created_at, updated_at) VALUES "
      "('P1', 'recorded', NULL, 'CREDIT_CARD', 24, '{\"items\":[]}', '{\"lines\":[1]}', 'approved', 1, 's1', "
      "'2024-05-01T10:00:00Z', '2024-05-01T10:00:00Z'), "
      "('P2', 'cancelled', NULL, 'CREDIT_CARD', 5, '{\"items\":[]}', NULL, 'refused', 0, NULL, "
      "'2024-05-01T10:01:00Z', '2024-05-01T10:01:00Z'), "
      "('P3', 'asked', 1, 'CASH', 7, '{\"items\":[2]}', '{\"lines\":[2]}', NULL, 0, NULL, "
      "'2024-05-01T10:02:00Z', '2024-05-01T10:02:00Z')");
  const std::string before = rows(kept);
  const std::string pages = scalar("PRAGMA page_count");
  // The program ends and starts again on the same file.
  core = make_core();
  state = std::make_shared<CoreState>();
  // The base set-up is called by name: this fixture's own would store product A a second time in a
  // file that already has it.
  StoreTest::SetUp();
  EXPECT_EQ(rows("SELECT id, sale, copy FROM payments ORDER BY id"),
            "P1||<null>\nP2||<null>\nP3|{\"items\":[2]}|{\"lines\":[2]}\n");
  EXPECT_EQ(rows(kept), before);
  // The file is not rebuilt.
  EXPECT_EQ(scalar("PRAGMA page_count"), pages);
  // Each later start finds the rows to clear through the index of the rows that keep a sale.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM payments INDEXED BY idx_payments_kept WHERE sale <> ''"), "1\n");
}

}  // namespace
}  // namespace tarnik::test
