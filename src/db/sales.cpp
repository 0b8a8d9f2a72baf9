// The sale transaction and the sale lists.
//
// complete_sale stores one sale as a single deferred transaction: the sale row, one item row,
// one stock decrease and one outgoing movement per item, and, when the sale names an existing
// customer, a SALE entry in the customer's ledger and the rise of the balance. The first failing
// statement ends it, the checks of the cashier and the customer included; the transaction is
// then rolled back (db/write_txn.h) and that statement's engine text is the answer, so either
// every row of the sale exists or none does. Foreign keys
// are what refuse an unknown product or customer. Values are stored as sent: there is no stock
// check (stock may go negative) and the total is not recomputed.
//
// The item statements are prepared once per call and reset for each item.
#include "db/database.h"
#include "db/date_window.h"
#include "db/list_window.h"
#include "db/row_reader.h"
#include "db/sqlite.h"
#include "db/write_txn.h"
#include "util/time.h"
#include "util/ulid.h"

namespace tarnik::db {

namespace {

#define TARNIK_SALE_SELECT                                                                                  \
  "SELECT id, branch_id, user_id, total_amount, discount_amount, payment_method, customer_id, created_at, " \
  "synced FROM sales"

#define TARNIK_DAY_BETWEEN " AND date(created_at) BETWEEN date(?1) AND date(?2)"

constexpr const char* kAllSales = TARNIK_SALE_SELECT " ORDER BY created_at DESC";

// The window of the same list, of the sales whose id, or whose customer's name, contains ?1
// (lower case); every sale for an empty ?1. A sale without a customer looks its name up under
// the empty id, as the page's table of names does. Read through the same index as the list,
// so that equal stamps come in the same order.
#define TARNIK_SALE_MATCH                                                                           \
  " WHERE (?1 = '' OR lower_has(id, ?1) OR COALESCE(customer_id, '') IN (SELECT id FROM customers " \
  "WHERE lower_has(name, ?1)))"
constexpr const char* kSalesWindow = TARNIK_SALE_SELECT " INDEXED BY idx_sales_created_at" TARNIK_SALE_MATCH
                                                        " ORDER BY created_at DESC LIMIT ?2 OFFSET ?3";
constexpr const char* kSalesMatching = "SELECT COUNT(*) FROM sales" TARNIK_SALE_MATCH;
constexpr const char* kSalesCount = "SELECT COUNT(*) FROM sales";
// The sales of a range of days, newest stamp first; equal stamps stay in the order the sort
// receives them (the order of the rows in the index).
constexpr const char* kSalesOfDays =
    TARNIK_SALE_SELECT " WHERE (" TARNIK_DAY_INDEXED TARNIK_DAY_BETWEEN
                       ") OR (" TARNIK_DAY_NOW_WORD TARNIK_DAY_BETWEEN ") ORDER BY +created_at DESC";

}  // namespace

Result<std::string> Database::complete_sale(const SaleRequest& req) {
  WriteTxn txn(conn_);
  TARNIK_TRY(txn.begin());
  const std::string sale_id = util::new_ulid();
  TARNIK_TRY(write_sale(req, sale_id, util::utc_stamp(), std::nullopt));
  TARNIK_TRY(txn.commit());
  return sale_id;
}

Status Database::write_sale(const SaleRequest& req, const std::string& sale_id, const std::string& ts,
                            const OptText& payment_id) {
  const std::string branch = resolve_branch_id(req.branch_id);

  // An unknown cashier is booked under the first user of the store: the counter sends a
  // placeholder id when nobody is signed in, and the sale must still be stored. A check that
  // fails in the engine fails the sale: it must not be booked under someone else.
  std::string user = req.user_id;
  TARNIK_TRY_ASSIGN(const bool known_user, user_id_exists(req.user_id));
  if (!known_user) {
    TARNIK_TRY_ASSIGN(auto first, Stmt::prepare(conn_, "SELECT id FROM users LIMIT 1"));
    TARNIK_TRY_ASSIGN(const bool row, first.step());
    if (row && !first.is_null(0)) user = first.text(0);
  }

  if (payment_id) {
    TARNIK_TRY(
        run(conn_,
            "INSERT INTO sales (id, branch_id, user_id, total_amount, discount_amount, payment_method, "
            "customer_id, created_at, payment_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            sale_id, branch, user, req.total_amount, req.discount_amount, req.payment_method, req.customer_id,
            ts, *payment_id));
  } else {
    TARNIK_TRY(
        run(conn_,
            "INSERT INTO sales (id, branch_id, user_id, total_amount, discount_amount, payment_method, "
            "customer_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            sale_id, branch, user, req.total_amount, req.discount_amount, req.payment_method, req.customer_id,
            ts));
  }

  if (!req.items.empty()) {
    // Prepared once, reset for each item; finalised before the transaction ends.
    TARNIK_TRY_ASSIGN(auto item,
                      Stmt::prepare(conn_,
                                    "INSERT INTO sale_items (id, sale_id, product_id, quantity, "
                                    "unit_price, tax_amount, total_price) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    TARNIK_TRY_ASSIGN(
        auto lower,
        Stmt::prepare(conn_, "UPDATE products SET stock_quantity = stock_quantity - ? WHERE id = ?"));
    TARNIK_TRY_ASSIGN(
        auto movement,
        Stmt::prepare(conn_,
                      "INSERT INTO stock_transactions (id, branch_id, user_id, product_id, type, "
                      "quantity, reason) VALUES (?, ?, ?, ?, 'OUT', ?, 'SALE')"));
    for (const auto& it : req.items) {
      (void)item.reset();
      TARNIK_TRY(item.bind_all(util::new_ulid(), sale_id, it.product_id, it.quantity, it.unit_price,
                               it.tax_amount, it.total_price));
      TARNIK_TRY(item.exec());
      (void)lower.reset();
      TARNIK_TRY(lower.bind_all(it.quantity, it.product_id));
      TARNIK_TRY(lower.exec());
      (void)movement.reset();
      TARNIK_TRY(movement.bind_all(util::new_ulid(), branch, user, it.product_id, it.quantity));
      TARNIK_TRY(movement.exec());
    }
  }

  if (req.customer_id) {
    // Booked on the account whatever the payment method. A check that fails in the engine
    // fails the sale rather than commit it without its ledger entry.
    TARNIK_TRY_ASSIGN(const bool known, customer_id_exists(*req.customer_id));
    if (known) {
      TARNIK_TRY(
          run(conn_,
              "INSERT INTO customer_ledger (id, customer_id, user_id, type, amount, notes, created_at) "
              "VALUES (?, ?, ?, 'SALE', ?, ?, ?)",
              util::new_ulid(), *req.customer_id, user, req.total_amount, "Satış: " + sale_id, ts));
      TARNIK_TRY(run(conn_, "UPDATE customers SET balance = balance + ? WHERE id = ?", req.total_amount,
                     *req.customer_id));
    }
  }

  return {};
}

Result<std::vector<Sale>> Database::get_recent_sales() {
  return query<Sale>(conn_, TARNIK_SALE_SELECT " ORDER BY created_at DESC LIMIT 10");
}

Result<std::vector<SaleItem>> Database::get_sale_details(const std::string& sale_id) {
  return query<SaleItem>(
      conn_,
      "SELECT si.id, si.sale_id, si.product_id, p.name, si.quantity, si.unit_price, si.tax_amount, "
      "si.total_price FROM sale_items si JOIN products p ON si.product_id = p.id WHERE si.sale_id = ?",
      sale_id);
}

Result<std::optional<Sale>> Database::get_sale_by_id(const std::string& id) {
  return query_one<Sale>(conn_, TARNIK_SALE_SELECT " WHERE id = ?", id);
}

Status Database::write_sales_history(std::string& out, const TextSpill& spill) {
  TARNIK_TRY_ASSIGN(auto st, kept(kAllSales));
  return write_spilling(Sale::desc(), st, out, spill);
}

Result<std::string> Database::get_sales_history_window_json(const ListWindow& w) {
  return list_window(w, Sale::desc(), {kSalesWindow, kSalesCount, kSalesMatching});
}

Result<std::string> Database::get_sales_history_json(const std::optional<std::string>& start_date,
                                                     const std::optional<std::string>& end_date) {
  if (!start_date || !end_date) {
    TARNIK_TRY_ASSIGN(auto st, kept(kAllSales));
    static SizeHint all;
    return rows_as_json<Sale>(st, all);
  }
  TARNIK_TRY_ASSIGN(auto st, kept(kSalesOfDays));
  TARNIK_TRY(st.bind_all(*start_date, *end_date));
  static SizeHint days;
  return rows_as_json<Sale>(st, days);
}

}  // namespace tarnik::db
