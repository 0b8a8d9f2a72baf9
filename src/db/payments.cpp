// Payments at the counter.
//
// A payment is written in state "asked" before the terminal is asked, so that a charge the
// terminal makes is never unknown to the store: the program may end, or the page go away,
// while the terminal holds the payment. Its verdict is written when it comes ("approved" or
// "refused"), and its sale is recorded in the transaction that marks it "recorded", so a
// payment and its sale are written together or not at all. "cancelled" closes it with nothing
// recorded.
//
// A payment that ends (closed once recorded and seen, or cancelled) gives up its sale request
// and the page's copy in the write that closes it: `sale` becomes the empty text and `copy`
// NULL, and nothing reads them again.
//
// `open_slot` is 1 while the payment is unfinished (a recorded payment stays unfinished until
// the page has shown it) and NULL once it is closed; its UNIQUE constraint keeps a second
// unfinished payment out of the store, and the unique index on sales(payment_id) a second sale
// of the same payment. Every write names the states it starts from and checks that it changed
// the row: a payment another process or an earlier call has moved on fails with
// kPaymentGoneText and nothing is written.
#include <sqlite3.h>

#include "db/database.h"
#include "db/sqlite.h"
#include "db/write_txn.h"
#include "util/time.h"
#include "util/ulid.h"

namespace tarnik::db {

namespace {

constexpr const char* kOpenSlotTaken = "UNIQUE constraint failed: payments.open_slot";

// Whether the last statement changed a row; a write of a payment that moved on changes none.
Status changed_one(sqlite3* conn) {
  if (sqlite3_changes(conn) != 1) return err(kPaymentGoneText);
  return {};
}

Status insert_asked(sqlite3* conn, const StoredPayment& p) {
  auto st = run(conn,
                "INSERT INTO payments (id, state, open_slot, method, amount, sale, copy, taken, created_at, "
                "updated_at) VALUES (?, 'asked', 1, ?, ?, ?, ?, 0, ?, ?)",
                p.id, p.method, p.amount, p.sale, p.copy, p.created_at, p.created_at);
  if (!st && st.error() == kOpenSlotTaken) return err(kPaymentOpenText);
  return st;
}

}  // namespace

Result<std::optional<StoredPayment>> Database::get_open_payment() {
  TARNIK_TRY_ASSIGN(auto st, Stmt::prepare(conn_,
                                           "SELECT id, state, method, amount, sale, copy, outcome, message, "
                                           "reply, taken, error, sale_id, verdict_at, created_at, updated_at "
                                           "FROM payments WHERE open_slot = 1"));
  TARNIK_TRY_ASSIGN(const bool row, st.step());
  if (!row) return std::optional<StoredPayment>();
  StoredPayment p;
  p.open = true;
  p.id = st.text(0);
  p.state = st.text(1);
  p.method = st.text(2);
  p.amount = st.real(3);
  p.sale = st.text(4);
  p.copy = st.opt_text(5);
  p.outcome = st.opt_text(6);
  p.message = st.opt_text(7);
  p.reply = st.opt_text(8);
  p.taken = st.boolean(9);
  p.error = st.opt_text(10);
  p.sale_id = st.opt_text(11);
  p.verdict_at = st.opt_text(12);
  p.created_at = st.text(13);
  p.updated_at = st.text(14);
  return std::optional<StoredPayment>(std::move(p));
}

Status Database::add_payment(const StoredPayment& p) { return insert_asked(conn_, p); }

Result<std::string> Database::write_recorded_payment(const std::string& id, const SaleRequest& req,
                                                     const PaymentVerdict& v) {
  const std::string now = util::utc_stamp();
  const std::string sale_id = util::new_ulid();
  // The payment first: one that moved on is answered as such, not by the sale's constraints.
  TARNIK_TRY(run(conn_,
                 "UPDATE payments SET state = 'recorded', outcome = ?, message = ?, reply = ?, taken = ?, "
                 "error = NULL, sale_id = ?, verdict_at = ?, updated_at = ? WHERE id = ? AND open_slot = 1 "
                 "AND state IN ('asked', 'approved', 'refused')",
                 v.outcome, v.message, v.reply, v.taken, sale_id, v.at, now, id));
  TARNIK_TRY(changed_one(conn_));
  TARNIK_TRY(write_sale(req, sale_id, v.at.value_or(now), id));
  return sale_id;
}

Result<std::string> Database::record_payment(const std::string& id, const SaleRequest& req,
                                             const PaymentVerdict& v) {
  WriteTxn txn(conn_);
  TARNIK_TRY(txn.begin());
  TARNIK_TRY_ASSIGN(std::string sale_id, write_recorded_payment(id, req, v));
  TARNIK_TRY(txn.commit());
  return sale_id;
}

Result<std::string> Database::add_recorded_payment(const StoredPayment& p, const SaleRequest& req,
                                                   const PaymentVerdict& v) {
  WriteTxn txn(conn_);
  TARNIK_TRY(txn.begin());
  TARNIK_TRY(insert_asked(conn_, p));
  TARNIK_TRY_ASSIGN(std::string sale_id, write_recorded_payment(p.id, req, v));
  TARNIK_TRY(txn.commit());
  return sale_id;
}

Status Database::settle_payment(const std::string& id, const PaymentVerdict& v, const SaleRequest* sale) {
  // Another connection's lock is waited for briefly: the caller tries again, and the page's calls
  // are not held up meanwhile.
  ShortBusyWait brief(conn_, busy_wait_ms_);
  OptText error;
  if (sale) {
    auto recorded = record_payment(id, *sale, v);
    if (recorded) return {};
    // A busy store would refuse the verdict alone too.
    if (recorded.error() == kPaymentGoneText || recorded.error() == sqlite3_errstr(SQLITE_BUSY)) {
      return std::move(recorded).take_error();
    }
    error = recorded.error();
  }
  TARNIK_TRY(run(conn_,
                 "UPDATE payments SET state = ?, outcome = ?, message = ?, reply = ?, taken = ?, error = ?, "
                 "verdict_at = ?, updated_at = ? WHERE id = ? AND open_slot = 1 AND state = 'asked'",
                 v.taken ? "approved" : "refused", v.outcome, v.message, v.reply, v.taken, error, v.at,
                 util::utc_stamp(), id));
  return changed_one(conn_);
}

Status Database::set_payment_error(const std::string& id, const std::string& error) {
  TARNIK_TRY(run(conn_,
                 "UPDATE payments SET error = ?, updated_at = ? WHERE id = ? AND open_slot = 1 "
                 "AND state IN ('asked', 'approved', 'refused')",
                 error, util::utc_stamp(), id));
  return changed_one(conn_);
}

Status Database::cancel_payment(const std::string& id) {
  TARNIK_TRY(run(conn_,
                 "UPDATE payments SET state = 'cancelled', open_slot = NULL, sale = '', copy = NULL, "
                 "updated_at = ? WHERE id = ? AND open_slot = 1 AND state IN ('asked', 'refused')",
                 util::utc_stamp(), id));
  return changed_one(conn_);
}

Status Database::close_recorded_payment(const std::string& id) {
  TARNIK_TRY(run(conn_,
                 "UPDATE payments SET open_slot = NULL, sale = '', copy = NULL, updated_at = ? WHERE id = ? "
                 "AND open_slot = 1 AND state = 'recorded'",
                 util::utc_stamp(), id));
  return changed_one(conn_);
}

}  // namespace tarnik::db
