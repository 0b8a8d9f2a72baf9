// Database: the owner of the program's SQLite connection ("tarnik.db" in the application data
// folder).
//
// The connection is opened without SQLite's own mutex: the PoisonMutex around the Database in
// CoreState is the only thing that serialises its use, and no method may run without holding
// it. Every method prepares its statements per call with `?` parameters (a few of the report
// statements are kept prepared, see StmtCache), finishes them before returning, and never
// leaves a transaction open (a failed multi-statement write is rolled back
// before its error is answered). Errors are the engine's own message unless a method documents
// a text of its own. A second connection, private to a thread of its own, runs the WAL
// checkpoints (db/checkpointer.h). Both stay open until the program's end, where the
// shut-down closes them (close()), which folds the log back into the file.
//
// Start-up (`init_database`) is deliberately not transactional: tables, columns and seed rows
// created before a failure stay in the file, and the next start completes the work because
// every step is idempotent.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.h"
#include "util/result.h"

namespace tarnik {
struct AppSettings;
class SecretBox;
}  // namespace tarnik

namespace tarnik::db {

class Checkpointer;
class Stmt;
class StmtCache;

// A window of one of the two history lists, for the screens that show a long history a window
// at a time: `limit` rows from `offset` of the list the all-time call answers, counting only
// the rows that match `search` (every row when it is empty), and the number of those rows when
// `count` is set.
struct ListWindow {
  std::int64_t offset = 0;
  std::int64_t limit = 0;
  std::string search;
  bool count = false;
};
// Takes the text written so far of a long answer (and may empty it): the answer is then sent in
// parts while it is written.
using TextSpill = std::function<void(std::string& text)>;

// A row of `payments`: one payment at the counter from before the terminal is asked until its
// sale is recorded (db/payments.cpp). `state` is "asked", "approved", "refused", "recorded" or
// "cancelled"; `open` whether it is unfinished (a recorded payment stays open until the page
// has shown it). A closed payment keeps no sale ("") and no copy.
struct StoredPayment {
  std::string id;
  std::string state;
  bool open = false;
  std::string method;
  double amount = 0;
  std::string sale;  // JSON text of the SaleRequest to record
  OptText copy;      // JSON text of the page's copy, opaque here
  OptText outcome;   // "approved", "refused", "timeout", "unknown", "failed" or "none"
  OptText message;   // the terminal client's answer or rejection text
  OptText reply;     // the terminal's reply text
  bool taken = false;
  OptText error;  // why the last recording failed
  OptText sale_id;
  OptText verdict_at;
  std::string created_at;
  std::string updated_at;
};

// How a payment ended at the terminal, as it is written with the payment's state. `at` is the
// verdict's time; a sale recorded with it takes that time.
struct PaymentVerdict {
  OptText outcome;
  OptText message;
  OptText reply;
  bool taken = false;
  OptText at;
};

// A payment's row is no longer unfinished (or never was) in the state the write expected.
inline constexpr const char* kPaymentGoneText = "Ödeme bulunamadı veya sonuçlandı.";
// A payment cannot start while another one is unfinished.
inline constexpr const char* kPaymentOpenText = "Tamamlanmamış bir ödeme var; önce onu sonuçlandırın.";

// How long a statement waits for another connection's lock before it fails as busy.
inline constexpr int kBusyTimeoutMs = 5000;

class Database {
 public:
  Database(Database&& o) noexcept;
  Database& operator=(Database&&) = delete;
  Database(const Database&) = delete;
  ~Database();

  // Opens or creates <dir>/tarnik.db and brings it to the current form. A store without an
  // administrator is seeded with one whose password is `initial_admin_password`. A statement
  // waits `busy_wait_ms` for another connection's lock (the dev host's tests lengthen it).
  static Result<Database> init_database(const std::filesystem::path& dir,
                                        std::string_view initial_admin_password,
                                        int busy_wait_ms = kBusyTimeoutMs);

  sqlite3* conn() const { return conn_; }

  // Closes the store for the program's end. The checkpoint thread and its connection end
  // first; a last TRUNCATE checkpoint then copies the whole log into the file and empties it,
  // and closing the connection removes the -wal and -shm when no other connection has the file
  // open. A reader of another connection (a back-up's) is waited for at most kCloseWaitMs; if
  // it still reads then, the checkpoint stops short and fails, and the file alone is no whole
  // store (it may not even read as one) until the log is folded in: when that connection
  // closes, or at the next opening. The connection is closed whatever fails; the answer is the
  // first failure. No other method may run afterwards; the destructor closes a store not
  // closed yet.
  Status close();
  static constexpr int kCloseWaitMs = 1000;

  // --- settings row ---
  // The stored AppSettings, or the built-in record while no row exists.
  Result<AppSettings> get_app_settings();
  Status save_app_settings(const AppSettings& settings);

  // --- store maintenance ---
  // Empties the operational tables (sales, stock movements, parties, products ...) in one
  // transaction; users, branches, categories and settings stay.
  Status reset_database();
  // The id when such a branch exists, else the first branch's id, else the id unchanged.
  std::string resolve_branch_id(const std::string& id);

  // --- single-row lookups ---
  // Engine errors count as "does not exist".
  bool branch_id_exists(const std::string& id);
  Result<bool> user_id_exists(const std::string& id);
  Result<bool> customer_id_exists(const std::string& id);

  // --- users ---
  // The active user with exactly that user name whose password matches, else none.
  Result<std::optional<User>> login(const std::string& username, const std::string& password);
  Result<std::vector<User>> get_users();
  // Without a password the stored one is kept and the user must exist; answers the user's id.
  Result<std::string> save_user(User user, const std::optional<std::string>& password);
  Status delete_user(const std::string& id);
  // Whether the user exists, is active and has the administrator role "root".
  Result<bool> is_active_root_user(const std::string& id);
  // The stored copy of the last sign-in (the sign-in itself is lib/session.h's): none while
  // nobody ever signed in on this store; `user_id` is none after a failed sign-in.
  struct StoredSignIn {
    std::optional<std::string> user_id;
  };
  Result<std::optional<StoredSignIn>> stored_sign_in();
  // Replaces that copy; waits only briefly for a foreign write lock.
  Status store_sign_in(const std::optional<std::string>& user_id);
  // Sets the administrator's password when `token` is the settings' recovery key; false when
  // the key is absent or wrong or no administrator row changed.
  Result<bool> reset_password_with_token(const std::string& token, const std::string& new_password);

  // --- sales and stock ---
  // Catalogue (db/catalog.cpp). A product save is an upsert on its id: a barcode another
  // product holds fails on its UNIQUE constraint and touches no other row; "" is stored NULL.
  Result<std::vector<Product>> get_products();
  // The same list as JSON text, written straight from the rows: byte for byte dump_json of
  // the records (as are the other *_json lists).
  Result<std::string> get_products_json();
  // The same list with each product as the array of its values (rows_as_json_arrays).
  Result<std::string> get_products_rows_json();
  Result<std::optional<Product>> search_product(const std::string& barcode);
  Result<std::string> save_product(const Product& product);
  Status delete_product(const std::string& id);
  Status toggle_favorite(const std::string& id, bool is_favorite);
  Status update_product_stock(const std::string& id, double new_stock);
  Result<std::vector<ProductCategory>> get_categories();
  Result<std::string> save_category(const ProductCategory& category);
  Status delete_category(const std::string& id);
  // Warehouses, goods receipt and transfers (db/stock.cpp).
  Result<std::vector<Warehouse>> get_warehouses();
  Result<std::string> save_warehouse(const Warehouse& warehouse);
  Status delete_warehouse(const std::string& id);
  Status transfer_stock(const StockTransfer& transfer);
  Status process_inventory_in(const InventoryInRequest& req);
  // The sale transaction and the sale lists (db/sales.cpp).
  Result<std::string> complete_sale(const SaleRequest& req);
  Result<std::vector<Sale>> get_recent_sales();
  Result<std::vector<SaleItem>> get_sale_details(const std::string& sale_id);
  Result<std::optional<Sale>> get_sale_by_id(const std::string& id);
  // The sales of a range of days, newest first; only a complete range filters, a single date
  // alone lists every sale.
  Result<std::string> get_sales_history_json(const std::optional<std::string>& start_date,
                                             const std::optional<std::string>& end_date);
  // Payments at the counter (db/payments.cpp). Each write names the payment's id and changes
  // it only while it is unfinished in a state the write starts from, else it fails with
  // kPaymentGoneText and changes nothing.
  // The unfinished payment, or none.
  Result<std::optional<StoredPayment>> get_open_payment();
  // Writes a new unfinished payment in state "asked" (id, method, amount, sale, copy and
  // created_at of `p`); fails with kPaymentOpenText while another one is unfinished.
  Status add_payment(const StoredPayment& p);
  // One transaction: the sale of `req`, carrying the payment's id, and the payment marked
  // recorded with the verdict (from "asked", "approved" or "refused"). Answers the sale id.
  Result<std::string> record_payment(const std::string& id, const SaleRequest& req, const PaymentVerdict& v);
  // The same for a payment that asks no terminal: the payment is added and recorded at once.
  Result<std::string> add_recorded_payment(const StoredPayment& p, const SaleRequest& req,
                                           const PaymentVerdict& v);
  // Writes the terminal's verdict on a payment still "asked": with `sale`, the sale recorded with
  // it in one transaction; when the sale cannot be written, the verdict alone ("approved" if it
  // took the money, else "refused") with the store's text as its error. Fails, with nothing
  // written, when the store is busy (another connection's lock, waited for only briefly) or
  // cannot take even the verdict.
  Status settle_payment(const std::string& id, const PaymentVerdict& v, const SaleRequest* sale);
  // Notes why a recording failed, on a payment not recorded yet.
  Status set_payment_error(const std::string& id, const std::string& error);
  // Closes a payment with nothing recorded (from "asked" or "refused").
  Status cancel_payment(const std::string& id);
  // Closes a recorded payment once the page has shown it.
  Status close_recorded_payment(const std::string& id);
  // Every sale, the text of get_sales_history_json without dates, appended to `out` and handed
  // to `spill` as it grows.
  Status write_sales_history(std::string& out, const TextSpill& spill);
  // {"total":N or null,"rows":[Sale...]}: the window of every sale, newest first, of the sales
  // whose id or whose customer's name contains the search text.
  Result<std::string> get_sales_history_window_json(const ListWindow& w);
  // Report figures (db/reports.cpp). "Today" is the current UTC date.
  Result<DashboardStats> get_dashboard_stats();
  Result<DailySummary> get_daily_summary();
  Result<std::vector<TopProduct>> get_top_products();
  Result<std::string> get_transaction_history_json();
  Status write_transaction_history(std::string& out, const TextSpill& spill);
  // {"total":N or null,"rows":[TransactionHistoryEntry...]}: the window of the history, of the
  // rows whose category or description contains the search text.
  Result<std::string> get_transaction_history_window_json(const ListWindow& w);
  Result<std::vector<SearchHit>> global_search(const std::string& query);

  // --- parties and organisation ---
  // Customers and their running accounts (db/customers.cpp). A payment writes its ledger row
  // and the balance change in one transaction: exactly the kind "PAYMENT" lowers the balance.
  Result<std::vector<Customer>> get_customers();
  Result<std::string> save_customer(const Customer& customer);
  Status delete_customer(const std::string& id);
  Result<std::vector<CustomerLedgerEntry>> get_customer_ledger(const std::string& customer_id);
  Status record_customer_payment(const CustomerLedgerEntry& entry);
  // Suppliers, the same for what the shop owes (db/suppliers.cpp).
  Result<std::vector<Supplier>> get_suppliers();
  Result<std::string> save_supplier(const Supplier& supplier);
  Status delete_supplier(const std::string& id);
  Result<std::vector<SupplierLedgerEntry>> get_supplier_ledger(const std::string& supplier_id);
  Status record_supplier_payment(const SupplierLedgerEntry& entry);
  // Expenses and expense categories (db/expenses.cpp); category ids come from the caller.
  Result<std::vector<Expense>> get_expenses();
  Result<std::string> save_expense(const Expense& expense);
  Status delete_expense(const std::string& id);
  Result<std::vector<ProductCategory>> get_expense_categories();
  Status save_expense_category(const std::string& id, const std::string& name);
  Status delete_expense_category(const std::string& id);
  // Campaigns (db/campaigns.cpp).
  Result<std::vector<Campaign>> get_campaigns();
  Status save_campaign(const Campaign& campaign);
  Status delete_campaign(const std::string& id);
  // Personnel and their payments (db/personnel.cpp).
  Result<std::vector<Personnel>> get_personnel();
  Result<std::string> save_personnel(const Personnel& person);
  Status delete_personnel(const std::string& id);
  Result<std::vector<PersonnelPayment>> get_personnel_payments(const std::string& personnel_id);
  Status record_personnel_payment(const PersonnelPayment& payment);
  // Calendar events (db/calendar.cpp). The coming hour: events starting from the beginning of
  // the current UTC minute up to one hour after now (to the second), earliest first;
  // get_upcoming_events_at takes "now" as whole seconds since 1970.
  Result<std::vector<CalendarEvent>> get_calendar_events(const std::string& user_id);
  Result<std::vector<CalendarEvent>> get_upcoming_events(const std::string& user_id);
  Result<std::vector<CalendarEvent>> get_upcoming_events_at(const std::string& user_id,
                                                            std::int64_t now_seconds);
  Status save_calendar_event(const CalendarEvent& event);
  Status delete_calendar_event(const std::string& id);
  // Service orders and categories (db/service_orders.cpp); device_info is sealed at rest.
  Result<std::vector<ServiceOrder>> get_service_orders();
  Result<std::string> save_service_order(const ServiceOrder& order);
  Status delete_service_order(const std::string& id);
  Result<std::vector<ServiceCategory>> get_service_categories(const std::string& sector);
  Status save_service_category(const ServiceCategory& category);
  Status delete_service_category(const std::string& id);
  // Marketplace credentials (db/marketplace.cpp); api_secret is sealed at rest. A save with an
  // empty id takes a new ULID and replaces any row of the same id or platform.
  Result<std::vector<MarketplaceConfig>> get_marketplace_configs();
  Status save_marketplace_config(const MarketplaceConfig& config);
  // Branches (db/branches.cpp).
  Result<std::vector<Branch>> get_branches();
  Result<std::string> save_branch(const Branch& branch);
  Status delete_branch(const std::string& id);

 private:
  explicit Database(sqlite3* c);
  Status run_migrations();
  // The rows of one sale inside the caller's transaction (complete_sale's body) under the id
  // `sale_id`, stamped `stamp`; with `payment_id` the sale row carries it.
  Status write_sale(const SaleRequest& req, const std::string& sale_id, const std::string& stamp,
                    const OptText& payment_id);
  // Marks the payment recorded and writes its sale, inside the caller's transaction.
  Result<std::string> write_recorded_payment(const std::string& id, const SaleRequest& req,
                                             const PaymentVerdict& v);
  // Users named "admin", and active users with the administrator role "root".
  Result<std::int64_t> count_admin_users();
  Result<std::int64_t> count_active_root_users();
  Result<std::int64_t> count_categories();
  Status seed_admin(std::string_view initial_password);
  Status seed_categories();
  // Empties the write-ahead log now (waits for a background pass that is running).
  void truncate_wal();
  // A kept statement of this connection (db/sqlite.h); `sql` must be a string literal.
  Result<Stmt> kept(const char* sql);
  // The kept statements of a history list's windows: the rows of a window (bound to the
  // lower-case search text, the limit and the offset), the number of every row, and the number
  // of the rows that match the search text (bound to it).
  struct WindowStatements {
    const char* rows;
    const char* count_all;
    const char* count_matching;
  };
  Result<std::string> list_window(const ListWindow& w, const codec::RecordDesc& d,
                                  const WindowStatements& sql);
  // The folder of the store file, where the secrets key lives; empty for a store without a file.
  std::filesystem::path key_folder() const;
  // The secrets key of that folder, read once per Database. With `create` a folder without a
  // key gets one; without, a missing key fails with the key file's error.
  Result<const SecretBox*> secret_box(bool create);
  // A sealed column value opened with that key; `unopened` says which value failed to open.
  Result<std::string> open_sealed(const std::string& value, const std::string& aad,
                                  const std::string& unopened);
  sqlite3* conn_ = nullptr;
  int busy_wait_ms_ = kBusyTimeoutMs;
  std::unique_ptr<StmtCache> stmts_;
  std::unique_ptr<SecretBox> box_;
  // Runs the WAL checkpoints away from the commits; none while the store is being opened.
  std::unique_ptr<Checkpointer> checkpointer_;
};

}  // namespace tarnik::db
