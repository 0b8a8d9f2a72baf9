// Sales and stock: the catalogue, warehouses, goods receipt, transfers, the sale transaction,
// the counter's payments, the sale lists and the report figures. Every body locks the Database
// for the one call it makes; delete_category and start_payment run as tasks of the run-time.
#include <limits>

#include "db/database.h"
#include "lib/command_bodies.h"
#include "lib/commands.h"

namespace tarnik::commands {

using db::Database;

namespace {

// The optional `page` of the two history lists, {"offset":N,"limit":N,"search":text,"count":bool}
// with `search` and `count` optional: a window of the list for the screens. Calls without it
// answer the whole list as they always did.
std::optional<db::ListWindow> window_arg(const Args& a) {
  const Json* p = a.opt_value("page");
  if (!p) return std::nullopt;
  auto wrong = [&](const Json& found, const char* expected) {
    a.fail("page", "invalid type: " + describe_json(found) + ", expected " + expected);
  };
  if (!p->is_object()) wrong(*p, "struct ListWindow");
  auto whole = [&](const char* key) -> std::int64_t {
    auto it = p->find(key);
    if (it == p->end()) a.fail("page", std::string("missing field `") + key + "`");
    if (!it->is_number_integer() ||
        (it->is_number_unsigned() && it->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())) {
      wrong(*it, "i64");
    }
    return it->get<std::int64_t>();
  };
  db::ListWindow w;
  w.offset = whole("offset");
  w.limit = whole("limit");
  if (auto it = p->find("search"); it != p->end() && !it->is_null()) {
    if (!it->is_string()) wrong(*it, "a string");
    w.search = it->get<std::string>();
  }
  if (auto it = p->find("count"); it != p->end() && !it->is_null()) {
    if (!it->is_boolean()) wrong(*it, "a boolean");
    w.count = it->get<bool>();
  }
  return w;
}

// Moves a written answer into the body's text.
Status into(std::string& out, Result<std::string> text) {
  TARNIK_TRY_ASSIGN(out, std::move(text));
  return {};
}

}  // namespace

std::vector<CommandSpec> sales() {
  return {
      // --- catalogue ---
      // `form: "rows"` (left out by the Parts' calls) answers the list with its keys named once,
      // a third of the text for the screens that read the whole catalogue.
      {"get_products", false, TextBody([](Args& a) -> Result<std::string> {
         auto s = a.state();
         const auto form = a.opt_text("form");
         if (form && *form != "rows") return err("Liste Hatası: bilinmeyen liste biçimi: " + *form);
         return with_db(
             *s, [&](Database& db) { return form ? db.get_products_rows_json() : db.get_products_json(); });
       })},
      {"search_product", false, one_text("barcode", &Database::search_product)},
      {"save_product", false, one_record("product", &Database::save_product)},
      {"delete_product", false, one_text("id", &Database::delete_product)},
      {"toggle_favorite", false, text_and<bool>("id", "isFavorite", &Database::toggle_favorite)},
      {"update_product_stock", false, text_and<double>("id", "newStock", &Database::update_product_stock)},
      {"get_categories", false, no_args(&Database::get_categories)},
      {"save_category", false, one_record("category", &Database::save_category)},
      {"delete_category", true, one_text("id", &Database::delete_category)},

      // --- warehouses, goods receipt, transfers ---
      {"get_warehouses", false, no_args(&Database::get_warehouses)},
      {"save_warehouse", false, one_record("warehouse", &Database::save_warehouse)},
      {"delete_warehouse", false, one_text("id", &Database::delete_warehouse)},
      {"transfer_stock", false, one_record("transfer", &Database::transfer_stock)},
      {"process_inventory_in", false, one_record("req", &Database::process_inventory_in)},

      // --- sales ---
      {"complete_sale", false, one_record("sale", &Database::complete_sale)},
      {"get_recent_sales", false, no_args(&Database::get_recent_sales)},

      // --- payments at the counter (lib/payment_desk.h) ---
      {"start_payment", true,
       [](Args& a) -> Result<OJson> {
         auto s = a.state();
         const auto sale = a.record<db::SaleRequest>("sale");
         const Json* copy = a.opt_value("copy");
         if (copy && !copy->is_object())
           a.fail("copy", "invalid type: " + describe_json(*copy) + ", expected a map");
         return s->desk.start(*s, sale, copy);
       }},
      {"get_open_payment", false,
       [](Args& a) -> Result<OJson> {
         auto s = a.state();
         return s->desk.open_view(*s);
       }},
      {"resolve_payment", false,
       [](Args& a) -> Result<OJson> {
         auto s = a.state();
         const std::string id = a.text("id");
         const std::string action = a.text("action");
         return s->desk.resolve(*s, id, action);
       }},
      {"get_sale_details", false, one_text("saleId", &Database::get_sale_details)},
      {"get_sales_history", false,
       StreamBody([](Args& a, std::string& out, const TextSpill& spill) -> Status {
         auto s = a.state();
         const auto start = a.opt_text("startDate");
         const auto end = a.opt_text("endDate");
         const auto window = window_arg(a);
         if (window && start && end) {
           return err("Liste Hatası: sayfa tarih aralığıyla birlikte istenemez.");
         }
         return with_db(*s, [&](Database& db) -> Status {
           if (window) return into(out, db.get_sales_history_window_json(*window));
           // Every sale: sent while it is read where the transport takes it in parts.
           if (spill && !(start && end)) return db.write_sales_history(out, spill);
           return into(out, db.get_sales_history_json(start, end));
         });
       })},

      // --- report figures ---
      {"get_dashboard_stats", false, no_args(&Database::get_dashboard_stats)},
      {"get_daily_summary", false, no_args(&Database::get_daily_summary)},
      {"get_top_products", false, no_args(&Database::get_top_products)},
      {"get_transaction_history", false,
       StreamBody([](Args& a, std::string& out, const TextSpill& spill) -> Status {
         auto s = a.state();
         const auto window = window_arg(a);
         return with_db(*s, [&](Database& db) -> Status {
           if (window) return into(out, db.get_transaction_history_window_json(*window));
           if (spill) return db.write_transaction_history(out, spill);
           return into(out, db.get_transaction_history_json());
         });
       })},
      {"global_search", false, one_text("query", &Database::global_search)},
  };
}

}  // namespace tarnik::commands
