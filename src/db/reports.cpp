// Dashboard and report figures: read-only queries over sales, customers, service orders,
// products, expenses and the two ledgers.
//
// "Today" is the current UTC date, date(created_at) = date('now'); the stamps are UTC. The
// filters on today go through the index of the sales' days (db/date_window.h).
#include <algorithm>

#include "db/database.h"
#include "db/date_window.h"
#include "db/list_window.h"
#include "db/row_reader.h"
#include "db/sqlite.h"

namespace tarnik::db {

namespace {

#define TARNIK_TODAY(cols) TARNIK_SALES_OF_DAY(cols, "date('now')")

}  // namespace

Result<DashboardStats> Database::get_dashboard_stats() {
  DashboardStats s;
  TARNIK_TRY_ASSIGN(
      s.today_revenue,
      scalar<double>(conn_, "SELECT COALESCE(SUM(total_amount), 0.0) FROM " TARNIK_TODAY("total_amount")));
  TARNIK_TRY_ASSIGN(s.today_sales_count,
                    scalar<std::int32_t>(conn_, "SELECT COUNT(*) FROM " TARNIK_TODAY("id")));
  TARNIK_TRY_ASSIGN(
      s.total_receivables,
      scalar<double>(conn_, "SELECT COALESCE(SUM(balance), 0.0) FROM customers WHERE balance > 0"));
  TARNIK_TRY_ASSIGN(
      s.pending_services_count,
      scalar<std::int32_t>(
          conn_, "SELECT COUNT(*) FROM service_orders WHERE status = 'PENDING' OR status = 'IN_PROGRESS'"));
  TARNIK_TRY_ASSIGN(
      s.low_stock_count,
      scalar<std::int32_t>(
          conn_, "SELECT COUNT(*) FROM products WHERE stock_quantity <= min_stock_level AND is_active = 1"));
  s.marketplace_revenue = 0.0;
  return s;
}

#define TARNIK_SUMMARY \
  "SELECT COALESCE(SUM(total_amount), 0.0), COUNT(id), COALESCE(AVG(total_amount), 0.0) FROM "

Result<DailySummary> Database::get_daily_summary() {
  // Today's date, and whether any of today's stamps is a number, a blob or the word "now".
  // Without such stamps the rows of the day, read in one pass over the index, come in the order
  // of the subquery's (its text part alone); with them the subquery keeps the order of the sum.
  TARNIK_TRY_ASSIGN(
      auto probe,
      kept("SELECT date('now'), EXISTS (SELECT 1 FROM sales WHERE " TARNIK_DAY_INDEXED
           " AND date(created_at) = date('now') AND created_at < '') OR EXISTS (SELECT 1 FROM sales "
           "WHERE " TARNIK_DAY_INDEXED " AND date(created_at) = date('now') AND created_at >= x'') OR "
           "EXISTS (SELECT 1 FROM sales WHERE " TARNIK_DAY_NOW_WORD ")"));
  TARNIK_TRY_ASSIGN(const bool day, probe.step());
  if (!day) return err(kNoRowsText);
  const bool odd = probe.integer(1) != 0;
  TARNIK_TRY_ASSIGN(auto st,
                    odd ? kept(TARNIK_SUMMARY TARNIK_TODAY("total_amount, id"))
                        : kept(TARNIK_SUMMARY "sales WHERE " TARNIK_DAY_INDEXED " AND date(created_at) = ?"));
  if (!odd) TARNIK_TRY(st.bind(1, probe.text_view(0, SQLITE_TEXT)));
  TARNIK_TRY_ASSIGN(const bool row, st.step());
  if (!row) return err(kNoRowsText);
  return read_row<DailySummary>(st);
}

Result<std::vector<TopProduct>> Database::get_top_products() {
  // Served by the covering index idx_sale_items_product, so the grouping never sorts the items.
  return query<TopProduct>(conn_,
                           "SELECT p.name, SUM(si.quantity), SUM(si.total_price) FROM sale_items si "
                           "JOIN products p ON si.product_id = p.id GROUP BY p.id "
                           "ORDER BY SUM(si.total_price) DESC LIMIT 5");
}

// Collections from customers and payments to suppliers are the ledger rows whose stored type is
// PAYMENT; a payment without a note has an empty description. The statement is
//   sales UNION ALL expenses UNION ALL customer payments UNION ALL supplier payments
//   ORDER BY date DESC
// with the three short lists joined in a subquery: the engine then merges the sales, read in
// order from their index, with one sorted list instead of passing every sale through a tree of
// three merges. Equal dates keep the same order (the lists' order, each list's own order),
// since the engine's sort keeps the order it receives rows in for equal keys.
#define TARNIK_HISTORY(sales_where, expenses_where, in_where, out_where)                               \
  "SELECT id, 'SALE' AS kind, 'Satış' AS category, total_amount AS amount, payment_method AS "       \
  "description, created_at AS date FROM sales" sales_where                                             \
  " UNION ALL SELECT * FROM ("                                                                         \
  "SELECT id, 'EXPENSE', category, amount, description, date FROM expenses" expenses_where             \
  " UNION ALL SELECT id, 'PAYMENT_IN', 'Müşteri Tahsilat', amount, COALESCE(notes, ''), created_at " \
  "FROM customer_ledger WHERE type = 'PAYMENT'" in_where                                               \
  " UNION ALL SELECT id, 'PAYMENT_OUT', 'Tedarikçi Ödeme', amount, COALESCE(notes, ''), created_at " \
  "FROM supplier_ledger WHERE type = 'PAYMENT'" out_where                                              \
  ") "                                                                                                 \
  "ORDER BY date DESC"
constexpr const char* kTransactionHistory = TARNIK_HISTORY("", "", "", "");

// A row matches when its category or its description, in lower case, contains ?1 (a missing
// description counts as empty); every row matches an empty ?1.
#define TARNIK_MATCH(category, description) \
  "(?1 = '' OR lower_has(" category ", ?1) OR lower_has(" description ", ?1))"
// The cash book shows a sale's method in Turkish, so a sale also matches by that name, in the
// page's lower case ("NAKİT" gives "naki̇t") and in Turkish lower case ("nakit").
#define TARNIK_SHOWN_METHOD(cash, card, account)                                   \
  "CASE payment_method WHEN 'CASH' THEN '" cash "' WHEN 'CREDIT_CARD' THEN '" card \
  "' WHEN 'ACCOUNT' "                                                              \
  "THEN '" account "' END"
#define TARNIK_SALE_ROW_MATCH                                                                           \
  "(" TARNIK_MATCH("'Satış'", "payment_method") " OR lower_has(" TARNIK_SHOWN_METHOD(                   \
      "NAKİT", "KREDİ KARTI", "CARİ") ", ?1) OR lower_has(" TARNIK_SHOWN_METHOD("nakit", "kredi kartı", \
                                                                                "cari") ", ?1))"
#define TARNIK_EXPENSE_MATCH TARNIK_MATCH("category", "description")
#define TARNIK_IN_MATCH TARNIK_MATCH("'Müşteri Tahsilat'", "notes")
#define TARNIK_OUT_MATCH TARNIK_MATCH("'Tedarikçi Ödeme'", "notes")
// The window keeps the list's statement, with each list filtered on its own, so that the rows
// come in the same order.
constexpr const char* kHistoryWindow =
    TARNIK_HISTORY(" WHERE " TARNIK_SALE_ROW_MATCH, " WHERE " TARNIK_EXPENSE_MATCH, " AND " TARNIK_IN_MATCH,
                   " AND " TARNIK_OUT_MATCH) " LIMIT ?2 OFFSET ?3";
constexpr const char* kHistoryCount =
    "SELECT (SELECT COUNT(*) FROM sales) + (SELECT COUNT(*) FROM expenses) + (SELECT COUNT(*) FROM "
    "customer_ledger WHERE type = 'PAYMENT') + (SELECT COUNT(*) FROM supplier_ledger WHERE type = 'PAYMENT')";
constexpr const char* kHistoryMatching =
    "SELECT (SELECT COUNT(*) FROM sales WHERE " TARNIK_SALE_ROW_MATCH
    ") + (SELECT COUNT(*) FROM expenses WHERE " TARNIK_EXPENSE_MATCH
    ") + (SELECT COUNT(*) FROM customer_ledger WHERE type = 'PAYMENT' AND " TARNIK_IN_MATCH
    ") + (SELECT COUNT(*) FROM supplier_ledger WHERE type = 'PAYMENT' AND " TARNIK_OUT_MATCH ")";

Result<std::string> Database::get_transaction_history_json() {
  TARNIK_TRY_ASSIGN(auto st, kept(kTransactionHistory));
  static SizeHint hint;
  return rows_as_json<TransactionHistoryEntry>(st, hint);
}

Status Database::write_transaction_history(std::string& out, const TextSpill& spill) {
  TARNIK_TRY_ASSIGN(auto st, kept(kTransactionHistory));
  return write_spilling(TransactionHistoryEntry::desc(), st, out, spill);
}

Result<std::string> Database::get_transaction_history_window_json(const ListWindow& w) {
  return list_window(w, TransactionHistoryEntry::desc(), {kHistoryWindow, kHistoryCount, kHistoryMatching});
}

Result<std::vector<SearchHit>> Database::global_search(const std::string& query) {
  // The query goes in as a bound pattern; its % and _ act as LIKE wildcards.
  const std::string pattern = "%" + query + "%";
  // The rows hold id, name and subtitle: the fields of SearchHit after `kind`.
  const codec::RecordDesc after_kind{SearchHit::desc().name, SearchHit::desc().fields.subspan(1)};
  std::vector<SearchHit> hits;
  struct Source {
    const char* kind;
    const char* sql;
  };
  for (const Source& src : {Source{"PRODUCT",
                                   "SELECT id, name, barcode FROM products WHERE name LIKE ? OR barcode "
                                   "LIKE ? LIMIT 5"},
                            Source{"CUSTOMER",
                                   "SELECT id, name, phone FROM customers WHERE name LIKE ? OR phone "
                                   "LIKE ? LIMIT 5"}}) {
    TARNIK_TRY_ASSIGN(auto st, bound(conn_, src.sql, pattern, pattern));
    for (;;) {
      TARNIK_TRY_ASSIGN(const bool more, st.step());
      if (!more) break;
      SearchHit h;
      h.kind = src.kind;
      TARNIK_TRY(read_row_into(after_kind, &h, st));
      hits.push_back(std::move(h));
    }
  }
  return hits;
}

}  // namespace tarnik::db
