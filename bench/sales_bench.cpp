// Sales and stock figures on a generated store, each measured twice: through the dispatcher
// (JSON text in, JSON text out, the lock, the records) and as the bare SQLite statements the
// operation runs on the same connection. The ratio of the two is the figure to watch.
//
// The store is generated once, deterministically, into a template file (kept between runs) and
// copied for every run. Sizes come from the environment: TARNIK_BENCH_PRODUCTS (100000),
// TARNIK_BENCH_SALES (200000), five items per sale, TARNIK_BENCH_DIR (the folder of the
// template; default "bench-store" in the working directory). Two copies are opened: "schema"
// with the schema's indexes only, and "indexed" with the two indexes the sale lists need
// (sale_items(sale_id) and sale_items(product_id, total_price, quantity)).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app_context/services.h"
#include "db/database.h"
#include "db/sqlite.h"
#include "lib/core_state.h"
#include "lib/dispatcher.h"
#include "shell/shell.h"
#include "util/json.h"

namespace fs = std::filesystem;
using namespace tarnik;

namespace {

// Builds or reuses a generated SQLite store, opens two working copies of it and times shop
// operations on them. main calls open_stores, which fills the list that stores() holds; after that
// each benchmark picks its copy by index and goes either through call, as JSON text via the
// dispatcher, or through with_conn and bare, as plain SQL on the connection the same state holds.
// The stores must therefore be open before a benchmark runs. Generated values come from mix, a
// pure function of its argument, so a value can be worked out again anywhere instead of being
// looked up.
long env_size(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// Both sizes are read during static initialisation, before main. Each must be at least 1:
// kProducts is the divisor when a barcode or product is drawn, kSales when sale times are spread
// over the year.
const long kProducts = env_size("TARNIK_BENCH_PRODUCTS", 100000);
const long kSales = env_size("TARNIK_BENCH_SALES", 200000);
constexpr int kItemsPerSale = 5;

// Holds no state, and unsigned overflow simply wraps, so equal arguments give equal results. The
// sale lines in generate depend on this to arrive at a product's price again from its number.
std::uint64_t mix(std::uint64_t x) {  // splitmix64: the same numbers on every machine
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Zero padding gives ids of one length, so 42 becomes P0000042 and text order equals number order
// up to seven digits.
std::string product_id(long i) {
  char b[24];
  std::snprintf(b, sizeof b, "P%07ld", i);
  return b;
}
// Ten padded digits after the prefix make 13 characters: 7919 becomes 8690000007919.
std::string barcode(long i) {
  char b[24];
  std::snprintf(b, sizeof b, "869%010ld", i);
  return b;
}
// The offset is written as literal text and is true only because gmtime_r yields UTC. The queries
// compare this text with SQLite's date('now'), which is UTC as well.
std::string stamp(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char b[40];
  std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%S+00:00", &tm);
  return b;
}

// Setup has no way to carry on after a failed step, so the first error ends the process with code
// 1.
void must(const Status& s, const char* what) {
  if (!s) {
    std::cerr << what << ": " << s.error() << "\n";
    std::exit(1);
  }
}

// Products, customers, sales over the past year (the newest today) and their items.
void generate(const fs::path& dir) {
  // Progress goes to stderr because stdout is kept for the template path that open_stores may
  // print.
  std::cerr << "Generating " << kProducts << " products, " << kSales << " sales into " << dir << "\n";
  fs::create_directories(dir);
  auto opened = db::Database::init_database(dir, app_context::service_config().initial_admin_password);
  must(opened.ok() ? Status() : Status(err(opened.error())), "init_database");
  // The pointer is borrowed from the opened database and must not be used after this function
  // returns.
  sqlite3* c = opened->conn();
  // One transaction covers all the inserts; otherwise SQLite would commit every row by itself,
  // which is far slower for more than a million rows.
  must(db::exec_batch(c, "BEGIN"), "BEGIN");
  {
    auto p = db::Stmt::prepare(
        c,
        "INSERT INTO products (id, barcode, name, unit, purchase_price, sale_price, tax_rate, "
        "stock_quantity, min_stock_level, updated_at) VALUES (?, ?, ?, 'adet', ?, ?, 20, ?, 5, "
        "'2025-01-01T00:00:00+00:00')");
    for (long i = 0; i < kProducts; ++i) {
      std::string name = "Ürün ";
      // Six letters are taken from one hash as base-26 digits, lowest first, so names are spread
      // evenly over the alphabet.
      for (std::uint64_t h = mix(i), k = 0; k < 6; ++k, h /= 26) name += static_cast<char>('a' + h % 26);
      // Prices run from 1.00 to 500.99 in steps of 0.01. The sale lines below repeat this formula,
      // so the two must change together.
      const double price = 1 + static_cast<double>(mix(i + 7) % 50000) / 100.0;
      (void)p->reset();
      // Stock runs from 0 to 199 against a minimum level of 5, so about 3 products in 100 count as
      // low in the dashboard query.
      must(p->bind_all(product_id(i), barcode(i), name, price * 0.7, price,
                       static_cast<double>(mix(i + 3) % 200)),
           "product");
      must(p->exec(), "product");
    }
    auto cu = db::Stmt::prepare(
        c, "INSERT INTO customers (id, branch_id, name, phone, balance) VALUES (?, 'main', ?, ?, ?)");
    for (long i = 0; i < 1000; ++i) {
      (void)cu->reset();
      // The remainder is cast to a signed long before 500 is taken off, because the subtraction
      // would wrap in unsigned arithmetic. Balances run from -500 to 1499, so the sum of positive
      // balances has rows to skip.
      must(cu->bind_all("C" + std::to_string(i), "Müşteri " + std::to_string(i),
                        "0555" + std::to_string(1000000 + i),
                        static_cast<double>(static_cast<long>(mix(i) % 2000) - 500)),
           "customer");
      must(cu->exec(), "customer");
    }
    auto s = db::Stmt::prepare(
        c,
        "INSERT INTO sales (id, branch_id, user_id, total_amount, discount_amount, payment_method, "
        "customer_id, created_at) VALUES (?, 'main', 'admin', ?, 0, ?, NULL, ?)");
    auto it = db::Stmt::prepare(
        c,
        "INSERT INTO sale_items (id, sale_id, product_id, quantity, unit_price, tax_amount, "
        "total_price) VALUES (?, ?, ?, ?, ?, ?, ?)");
    const std::time_t now = std::time(nullptr);
    const std::time_t start = now - 365L * 86400;
    for (long i = 0; i < kSales; ++i) {
      char sid[24];
      std::snprintf(sid, sizeof sid, "S%09ld", i);
      struct Line {
        std::string product;
        double qty, price;
      };
      // Lines are collected first because the sale row carries their total and is inserted before
      // the items that refer to it.
      std::vector<Line> lines;
      double total = 0;
      for (int k = 0; k < kItemsPerSale; ++k) {
        // Popular products sell more often: a squared draw leans towards low ids.
        const double u = static_cast<double>(mix(i * 31 + k) % 1000000) / 1e6;
        // With 100000 products, u = 0.5 gives product 25000, so half of all draws fall in the
        // first quarter of the ids. u stays below 1, which keeps the result below kProducts.
        const long prod = static_cast<long>(u * u * static_cast<double>(kProducts));
        const double qty = 1 + static_cast<double>(mix(i * 17 + k) % 3);
        // Same hash argument as in the product loop, so the unit price equals the product's
        // sale_price without a query.
        const double price = 1 + static_cast<double>(mix(prod + 7) % 50000) / 100.0;
        lines.push_back({product_id(prod), qty, price});
        total += qty * price;
      }
      (void)s->reset();
      // Two sales in three are cash. Times rise evenly with i: the last one has i + 1 equal to
      // kSales and lands one second before now, so no sale lies in the future.
      must(s->bind_all(std::string(sid), total, i % 3 ? "CASH" : "CREDIT_CARD",
                       stamp(start + static_cast<std::time_t>((now - start) * (i + 1) / kSales) - 1)),
           "sale");
      must(s->exec(), "sale");
      for (int k = 0; k < kItemsPerSale; ++k) {
        const Line& l = lines[static_cast<size_t>(k)];
        (void)it->reset();
        // The tax is the part already contained in a price that includes 20 percent: a line of
        // 12.00 holds 12 * 0.2 / 1.2 = 2.00. The item id is the sale id plus the line number, for
        // example S000000003-4.
        must(it->bind_all(std::string(sid) + "-" + std::to_string(k), std::string(sid), l.product, l.qty,
                          l.price, l.qty * l.price * 0.2 / 1.2, l.qty * l.price),
             "item");
        must(it->exec(), "item");
      }
    }
  }
  must(db::exec_batch(c, "COMMIT"), "COMMIT");
  // Moves everything from the write-ahead log into the main database file. open_stores copies
  // tarnik.db alone, so rows left in the log would be missing from the copies.
  must(db::exec_batch(c, "PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
}

// One opened copy of the store behind the real dispatcher.
struct Store {
  // core routes the JSON calls, while state gives the bare form direct access to the same locked
  // database. state is also handed to the core's handle, so both forms work on one connection.
  std::shared_ptr<shell::AppCore> core;
  std::shared_ptr<CoreState> state;
  std::string sale_id;  // a sale with items, for the item list
};

// The position in this list is the store number in the benchmark arguments: 0 schema, 1 indexed.
// Benchmarks keep references into it, so nothing may be added once they run.
std::vector<Store>& stores() {
  static std::vector<Store> s;
  return s;
}

void open_stores(bool template_only) {
  const char* d = std::getenv("TARNIK_BENCH_DIR");
  const fs::path root = d && *d ? fs::path(d) : fs::path("bench-store");
  // The sizes are part of the folder name, for example template-100000-200000, so changing them
  // makes a new template instead of reusing one of the wrong size.
  const fs::path tmpl = root / ("template-" + std::to_string(kProducts) + "-" + std::to_string(kSales));
  if (!fs::exists(tmpl / "tarnik.db")) {
    // Made beside its place and moved there whole: a stopped run leaves no half-made store.
    fs::path part = tmpl;
    part += ".part";
    // Leftovers of a stopped run are cleared first, so generation starts from an empty folder.
    fs::remove_all(part);
    generate(part);
    // A folder without tarnik.db may still be here, and a directory cannot be renamed onto one
    // that is not empty.
    fs::remove_all(tmpl);
    fs::rename(part, tmpl);
  }
  if (template_only) {  // the browser benchmark copies the template itself
    std::cout << (tmpl / "tarnik.db").string() << "\n";
    return;
  }
  for (int variant = 0; variant < 2; ++variant) {
    const fs::path work = root / (variant ? "indexed" : "schema");
    // Benchmarks add sales to the copies, so each run starts again from the untouched template.
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy_file(tmpl / "tarnik.db", work / "tarnik.db");
    auto opened = db::Database::init_database(work, app_context::service_config().initial_admin_password);
    must(opened.ok() ? Status() : Status(err(opened.error())), "open copy");
    if (variant) {
      // The first index finds the items of one sale. The second holds every sale_items column the
      // top-products query reads, so its sums need no visit to the table itself. ANALYZE then
      // gives the query planner statistics on the data.
      must(db::exec_batch(
               opened->conn(),
               "CREATE INDEX IF NOT EXISTS idx_sale_items_sale ON sale_items(sale_id);"
               "CREATE INDEX IF NOT EXISTS idx_sale_items_product ON sale_items(product_id, total_price, "
               "quantity);ANALYZE;"),
           "indexes");
    }
    Store s;
    // The core starts with an empty context and no plugins; its only handler passes each call to
    // invoke_handler.
    s.core = std::make_shared<shell::AppCore>(shell::Context{}, std::vector<shell::Plugin>{},
                                              [](shell::Invoke&& c) { return invoke_handler(std::move(c)); });
    s.state = std::make_shared<CoreState>();
    s.state->app_data_dir = work;
    s.state->db = std::make_shared<DbMutex>(std::move(opened).value());
    s.core->handle().manage(s.state);
    char sid[24];
    // The middle sale is certain to exist, since ids run from 0 to kSales - 1. With 200000 sales
    // it is S000100000.
    std::snprintf(sid, sizeof sid, "S%09ld", kSales / 2);
    s.sale_id = sid;
    stores().push_back(std::move(s));
  }
}

// One call through the dispatcher from JSON text to JSON text; the answer's size is returned
// so that nothing is optimised away.
size_t call(Store& s, const std::string& cmd, const std::string& args_text) {
  std::string out;
  bool ok = false;
  shell::Invoke inv;
  inv.cmd = cmd;
  inv.args = Json::parse(args_text);
  inv.app = s.core->handle();
  inv.reply = shell::Reply([&](bool good, std::string json) {
    ok = good;
    out = std::move(json);
  });
  s.core->route(std::move(inv));
  if (!ok) {
    std::cerr << cmd << " failed: " << out << "\n";
    std::exit(1);
  }
  return out.size();
}

// Bare statements: prepare, bind texts, step every row reading every column, finalise.
size_t bare(sqlite3* c, const char* sql, const std::vector<std::string>& binds = {}) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(c, sql, -1, &st, nullptr) != SQLITE_OK) {
    std::cerr << "prepare: " << sqlite3_errmsg(c) << "\n" << sql << "\n";
    std::exit(1);
  }
  for (size_t i = 0; i < binds.size(); ++i) {
    // SQLite numbers parameters from 1, hence i + 1. SQLITE_TRANSIENT makes it take its own copy
    // of the text.
    sqlite3_bind_text(st, static_cast<int>(i + 1), binds[i].data(), static_cast<int>(binds[i].size()),
                      SQLITE_TRANSIENT);
  }
  size_t n = 0;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const int cols = sqlite3_column_count(st);
    for (int k = 0; k < cols; ++k) {
      switch (sqlite3_column_type(st, k)) {
        case SQLITE_INTEGER:
          n += static_cast<size_t>(sqlite3_column_int64(st, k) & 1);
          break;
        case SQLITE_FLOAT:
          n += sqlite3_column_double(st, k) > 0;
          break;
        case SQLITE_TEXT:
          n += static_cast<size_t>(sqlite3_column_bytes(st, k));
          break;
        default:
          break;
      }
    }
  }
  // The loop ends on anything but a row, so this separates a finished statement from a failed one.
  if (rc != SQLITE_DONE) {
    std::cerr << "step: " << sqlite3_errmsg(c) << "\n";
    std::exit(1);
  }
  sqlite3_finalize(st);
  return n;
}

// The guard lives until fn returns, so the connection is used only under the lock. Callers run
// this inside the measured part, so taking the lock counts in the bare figure too.
template <class F>
void with_conn(Store& s, F&& fn) {
  auto g = s.state->db->lock();
  fn((*g)->conn());
}

// Per-call times, for the median and the 99th percentile.
struct Latencies {
  std::vector<double> us;
  template <class F>
  void time(F&& fn) {
    // steady_clock never jumps when the system time is adjusted, so a sample cannot be negative.
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  void report(benchmark::State& state) {
    if (us.empty()) return;
    // Sorting in place loses the order of the calls. For 2000 samples the median is then element
    // 1000 and the 99th percentile element 1980.
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  }
};

Store& store_of(const benchmark::State& state) { return stores()[static_cast<size_t>(state.range(0))]; }
// The second argument picks the form. BM_method_only has a single argument with another meaning,
// so neither this nor store_of fits there.
bool dispatcher(const benchmark::State& state) { return state.range(1) == 0; }

// Ends right after the table name, so a user appends its own filter beginning with a space.
constexpr const char* kProductSelect =
    "SELECT id, branch_id, barcode, name, category_id, unit, purchase_price, sale_price, tax_rate, "
    "stock_quantity, "
    "min_stock_level, is_favorite, is_active, synced, updated_at, tare_weight FROM products";

void BM_search_product(benchmark::State& state) {
  Store& s = store_of(state);
  Latencies lat;
  long i = 0;
  const std::string sql = std::string(kProductSelect) + " WHERE barcode = ? AND is_active = 1";
  for (auto _ : state) {
    // Steps of 7919 jump about the table instead of walking it: 0, 7919, 15838 and so on, wrapping
    // at kProducts. With 100000 products there is no common factor, so every barcode comes up once
    // before any repeats.
    const std::string code = barcode((i++ * 7919) % kProducts);
    lat.time([&] {
      if (dispatcher(state)) {
        benchmark::DoNotOptimize(call(s, "search_product", R"({"barcode":")" + code + "\"}"));
      } else {
        with_conn(s, [&](sqlite3* c) { benchmark::DoNotOptimize(bare(c, sql.c_str(), {code})); });
      }
    });
  }
  lat.report(state);
}

void BM_dashboard_stats(benchmark::State& state) {
  Store& s = store_of(state);
  for (auto _ : state) {
    if (dispatcher(state)) {
      benchmark::DoNotOptimize(call(s, "get_dashboard_stats", "{}"));
    } else {
      // All five statements run under one hold of the lock, as a single measured unit.
      with_conn(s, [&](sqlite3* c) {
        // The day bounds compare as text: 2025-03-04T09:00:00+00:00 sorts after 2025-03-04 and
        // before 2025-03-05, so a whole UTC day is matched without parsing created_at.
        for (const char* q :
             {"SELECT COALESCE(SUM(total_amount), 0.0) FROM sales WHERE created_at >= date('now') AND "
              "created_at < "
              "date('now', '+1 day')",
              "SELECT COUNT(*) FROM sales WHERE created_at >= date('now') AND created_at < date('now', '+1 "
              "day')",
              "SELECT COALESCE(SUM(balance), 0.0) FROM customers WHERE balance > 0",
              "SELECT COUNT(*) FROM service_orders WHERE status = 'PENDING' OR status = 'IN_PROGRESS'",
              "SELECT COUNT(*) FROM products WHERE stock_quantity <= min_stock_level AND is_active = 1"}) {
          benchmark::DoNotOptimize(bare(c, q));
        }
      });
    }
  }
}

void BM_daily_summary(benchmark::State& state) {
  Store& s = store_of(state);
  for (auto _ : state) {
    if (dispatcher(state)) {
      benchmark::DoNotOptimize(call(s, "get_daily_summary", "{}"));
    } else {
      with_conn(s, [&](sqlite3* c) {
        // On a day without sales SUM and AVG give NULL, which COALESCE turns into 0.0.
        benchmark::DoNotOptimize(
            bare(c,
                 "SELECT COALESCE(SUM(total_amount), 0.0), COUNT(id), COALESCE(AVG(total_amount), "
                 "0.0) FROM sales WHERE created_at >= date('now') AND created_at < date('now', "
                 "'+1 day')"));
      });
    }
  }
}

void BM_sale_details(benchmark::State& state) {
  Store& s = store_of(state);
  for (auto _ : state) {
    if (dispatcher(state)) {
      benchmark::DoNotOptimize(call(s, "get_sale_details", R"({"saleId":")" + s.sale_id + "\"}"));
    } else {
      // A generated sale has five items, so the result is small on both stores and what differs is
      // the work of finding the rows.
      with_conn(s, [&](sqlite3* c) {
        benchmark::DoNotOptimize(
            bare(c,
                 "SELECT si.id, si.sale_id, si.product_id, p.name, si.quantity, si.unit_price, "
                 "si.tax_amount, si.total_price FROM sale_items si JOIN products p ON "
                 "si.product_id = p.id WHERE si.sale_id = ?",
                 {s.sale_id}));
      });
    }
  }
}

void BM_top_products(benchmark::State& state) {
  Store& s = store_of(state);
  for (auto _ : state) {
    if (dispatcher(state)) {
      benchmark::DoNotOptimize(call(s, "get_top_products", "{}"));
    } else {
      // LIMIT applies only after all groups are summed and sorted, so the cost follows the number
      // of sale items, a million at the default sizes, and not the five rows returned.
      with_conn(s, [&](sqlite3* c) {
        benchmark::DoNotOptimize(
            bare(c,
                 "SELECT p.name, SUM(si.quantity), SUM(si.total_price) FROM sale_items si JOIN "
                 "products p ON si.product_id = p.id GROUP BY p.id ORDER BY SUM(si.total_price) "
                 "DESC LIMIT 5"));
      });
    }
  }
}

void BM_transaction_history(benchmark::State& state) {
  Store& s = store_of(state);
  for (auto _ : state) {
    if (dispatcher(state)) {
      benchmark::DoNotOptimize(call(s, "get_transaction_history", "{}"));
    } else {
      with_conn(s, [&](sqlite3* c) {
        // There is no LIMIT, so the figure includes sorting and reading out every sale in the
        // store.
        benchmark::DoNotOptimize(
            bare(c,
                 "SELECT id, 'SALE' AS kind, 'Satış' AS category, total_amount AS amount, "
                 "payment_method AS description, created_at AS date FROM sales UNION ALL SELECT "
                 "id, 'EXPENSE', category, amount, description, date FROM expenses ORDER BY date "
                 "DESC"));
      });
    }
  }
}

void BM_sales_history_month(benchmark::State& state) {
  Store& s = store_of(state);
  const std::time_t now = std::time(nullptr);
  // Ten characters keep just the date. Both end days count, so 60 to 31 days back is 30 days; the
  // SQL reaches the whole last day by comparing with the day after it.
  const std::string from = stamp(now - 60L * 86400).substr(0, 10);
  const std::string to = stamp(now - 31L * 86400).substr(0, 10);
  for (auto _ : state) {
    if (dispatcher(state)) {
      benchmark::DoNotOptimize(
          call(s, "get_sales_history", R"({"startDate":")" + from + R"(","endDate":")" + to + "\"}"));
    } else {
      with_conn(s, [&](sqlite3* c) {
        benchmark::DoNotOptimize(
            bare(c,
                 "SELECT id, branch_id, user_id, total_amount, discount_amount, payment_method, "
                 "customer_id, created_at, synced FROM sales WHERE created_at >= date(?) AND "
                 "created_at < date(?, '+1 day') ORDER BY created_at DESC",
                 {from, to}));
      });
    }
  }
}

void BM_global_search(benchmark::State& state) {
  Store& s = store_of(state);
  for (auto _ : state) {
    if (dispatcher(state)) {
      benchmark::DoNotOptimize(call(s, "global_search", R"({"query":"zzq"})"));
    } else {
      // A pattern starting with % rules out an index lookup, so rows are tested one by one until
      // five match. Generated customers never contain zzq, so that second query reads them all.
      with_conn(s, [&](sqlite3* c) {
        benchmark::DoNotOptimize(
            bare(c, "SELECT id, name, barcode FROM products WHERE name LIKE ? OR barcode LIKE ? LIMIT 5",
                 {"%zzq%", "%zzq%"}));
        benchmark::DoNotOptimize(
            bare(c, "SELECT id, name, phone FROM customers WHERE name LIKE ? OR phone LIKE ? LIMIT 5",
                 {"%zzq%", "%zzq%"}));
      });
    }
  }
}

void BM_get_products(benchmark::State& state) {
  Store& s = store_of(state);
  const std::string sql = std::string(kProductSelect) + " WHERE is_active = 1 ORDER BY name ASC";
  for (auto _ : state) {
    if (dispatcher(state)) {
      benchmark::DoNotOptimize(call(s, "get_products", "{}"));
    } else {
      with_conn(s, [&](sqlite3* c) { benchmark::DoNotOptimize(bare(c, sql.c_str())); });
    }
  }
}

// The Database method alone (records; the text the store writes, for the two history lists), to
// tell the store's share of a dispatcher figure from the dispatcher's. Arg: 0 get_products,
// 1 get_sales_history of one month, 2 get_transaction_history, 3 get_top_products,
// 4 get_daily_summary.
void BM_method_only(benchmark::State& state) {
  // The argument here is the operation and not a store, so the schema copy is used throughout.
  Store& s = stores()[0];
  const std::time_t now = std::time(nullptr);
  const std::string from = stamp(now - 60L * 86400).substr(0, 10);
  const std::string to = stamp(now - 31L * 86400).substr(0, 10);
  for (auto _ : state) {
    // Locked anew in each iteration, so the figure includes the lock as the other two forms do.
    auto g = s.state->db->lock();
    db::Database& d = **g;
    size_t n = 0;
    // n is a text length for the two JSON lists and a record count for the other lists; it serves
    // only to keep the result in use.
    switch (state.range(0)) {
      case 0:
        n = d.get_products()->size();
        break;
      case 1:
        n = d.get_sales_history_json(from, to)->size();
        break;
      case 2:
        n = d.get_transaction_history_json()->size();
        break;
      case 3:
        n = d.get_top_products()->size();
        break;
      default:
        n = static_cast<size_t>(d.get_daily_summary()->transaction_count);
        break;
    }
    benchmark::DoNotOptimize(n);
  }
}

// A 10-item sale; the bare form sends the same statements the operation sends.
void BM_complete_sale_10(benchmark::State& state) {
  Store& s = store_of(state);
  Latencies lat;
  long n = 0;
  for (auto _ : state) {
    std::vector<std::string> prods;
    // The draw depends only on n and k, and n starts at 0 in each case, so both forms sell the
    // same products in the same order.
    for (int k = 0; k < 10; ++k) prods.push_back(product_id(static_cast<long>(mix(n * 10 + k) % kProducts)));
    ++n;
    lat.time([&] {
      if (dispatcher(state)) {
        std::string items;
        for (const auto& p : prods) {
          items += std::string(items.empty() ? "" : ",") + R"({"product_id":")" + p +
                   R"(","quantity":2,"unit_price":10.5,"tax_amount":3.5,"total_price":21})";
        }
        // The amounts agree with each other: 2 * 10.5 = 21 per line, ten lines make 210, and 3.5
        // is the 20 percent tax contained in 21. The bare INSERTs write the same figures.
        benchmark::DoNotOptimize(
            call(s, "complete_sale",
                 R"({"sale":{"branch_id":"main","user_id":"admin","customer_id":null,"total_amount":210,)"
                 R"("discount_amount":0,"payment_method":"CASH","items":[)" +
                     items + "]}}"));
      } else {
        with_conn(s, [&](sqlite3* c) {
          char sid[32];
          // The B prefix keeps these ids apart from the generated S ids. They are unique within
          // one run of the function only; the fixed iteration count avoids the library's trial
          // runs, which would start n again and repeat them.
          std::snprintf(sid, sizeof sid, "B%012ld", n);
          // DEFERRED takes no database lock yet: the first SELECT starts reading and the first
          // INSERT asks for the write lock.
          db::exec_batch(c, "BEGIN DEFERRED").ok();
          // The answers of these two lookups are ignored; they are here for their cost alone.
          bare(c, "SELECT 1 FROM branches WHERE id = ?", {"main"});
          bare(c, "SELECT 1 FROM users WHERE id = ?", {"admin"});
          bare(c,
               "INSERT INTO sales (id, branch_id, user_id, total_amount, discount_amount, payment_method, "
               "customer_id, "
               "created_at) VALUES (?, 'main', 'admin', 210, 0, 'CASH', NULL, ?)",
               {sid, stamp(std::time(nullptr))});
          for (int k = 0; k < 10; ++k) {
            // One id serves both the item row and its stock movement, which go into different
            // tables.
            const std::string iid = std::string(sid) + "-" + std::to_string(k);
            bare(c,
                 "INSERT INTO sale_items (id, sale_id, product_id, quantity, unit_price, tax_amount, "
                 "total_price) "
                 "VALUES (?, ?, ?, 2, 10.5, 3.5, 21)",
                 {iid, sid, prods[static_cast<size_t>(k)]});
            bare(c, "UPDATE products SET stock_quantity = stock_quantity - 2 WHERE id = ?",
                 {prods[static_cast<size_t>(k)]});
            bare(c,
                 "INSERT INTO stock_transactions (id, branch_id, user_id, product_id, type, quantity, "
                 "reason) VALUES "
                 "(?, 'main', 'admin', ?, 'OUT', 2, 'SALE')",
                 {iid, prods[static_cast<size_t>(k)]});
          }
          db::exec_batch(c, "COMMIT").ok();
        });
      }
    });
  }
  lat.report(state);
}

// Args: {store (0 schema, 1 indexed), form (0 dispatcher, 1 bare)}.
void both(benchmark::internal::Benchmark* b) {
  b->ArgNames({"indexed", "bare"})->Unit(benchmark::kMicrosecond);
  for (int store : {0, 1})
    for (int form : {0, 1}) b->Args({store, form});
}
// For operations that are measured without the two added indexes; the argument layout is the same
// as in both.
void schema_only(benchmark::internal::Benchmark* b) {
  b->ArgNames({"indexed", "bare"})->Unit(benchmark::kMicrosecond)->Args({0, 0})->Args({0, 1});
}

BENCHMARK(BM_search_product)->Apply(schema_only);
BENCHMARK(BM_dashboard_stats)->Apply(schema_only);
BENCHMARK(BM_daily_summary)->Apply(schema_only);
BENCHMARK(BM_sale_details)->Apply(both);
// A fixed count of 5 keeps the long whole-table queries from being repeated until the library's
// minimum time is reached.
BENCHMARK(BM_top_products)->Apply(both)->Iterations(5);
BENCHMARK(BM_sales_history_month)->Apply(schema_only);
BENCHMARK(BM_global_search)->Apply(schema_only);
BENCHMARK(BM_get_products)->Apply(schema_only)->Iterations(5);
BENCHMARK(BM_transaction_history)->Apply(schema_only)->Iterations(5);
// DenseRange includes both ends, so operations 0 to 4 all run.
BENCHMARK(BM_method_only)->ArgName("op")->DenseRange(0, 4)->Unit(benchmark::kMicrosecond)->Iterations(5);
// Last: it adds sales to the stores.
BENCHMARK(BM_complete_sale_10)->Apply(schema_only)->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
  // TARNIK_BENCH_TEMPLATE_ONLY=1: make the store (if missing), print its path, run nothing.
  const char* only = std::getenv("TARNIK_BENCH_TEMPLATE_ONLY");
  // Returns before the benchmark library is set up, so stdout carries nothing but the path.
  if (only && *only == '1') return open_stores(true), 0;
  benchmark::Initialize(&argc, argv);
  // Must come before the benchmarks run, since they index into stores() without checking that it
  // is filled.
  open_stores(false);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Closes the databases while main is still running, rather than leaving it to the destruction of
  // static objects at exit.
  stores().clear();
  return 0;
}
