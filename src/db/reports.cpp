// Dashboard and report figures: read-only queries over sales, customers, service orders,
// products, expenses and the two ledgers.
//
// "Today" is the current UTC date, date(created_at) = date('now'); the stamps are UTC. The
// filters on today go through the index of the sales' days (db/date_window.h).
#include <algorithm>

#include "db/database.h"
#include "db/date_window.h"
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
constexpr const char* kTransactionHistory =
    "SELECT id, 'SALE' AS kind, 'Satış' AS category, total_amount AS amount, payment_method AS "
    "description, created_at AS date FROM sales "
    "UNION ALL SELECT * FROM ("
    "SELECT id, 'EXPENSE', category, amount, description, date FROM expenses "
    "UNION ALL SELECT id, 'PAYMENT_IN', 'Müşteri Tahsilat', amount, COALESCE(notes, ''), created_at "
    "FROM customer_ledger WHERE type = 'PAYMENT' "
    "UNION ALL SELECT id, 'PAYMENT_OUT', 'Tedarikçi Ödeme', amount, COALESCE(notes, ''), created_at "
    "FROM supplier_ledger WHERE type = 'PAYMENT') "
    "ORDER BY date DESC";

Result<std::vector<TransactionHistoryEntry>> Database::get_transaction_history() {
  auto st = kept(kTransactionHistory);
  if (!st) return std::move(st).take_error();
  return read_rows<TransactionHistoryEntry>(*st);
}

Result<std::string> Database::get_transaction_history_json() {
  auto st = kept(kTransactionHistory);
  if (!st) return std::move(st).take_error();
  static SizeHint hint;
  return rows_as_json<TransactionHistoryEntry>(*st, hint);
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
