// Parties and organisation: customers, suppliers, expenses, campaigns, personnel, calendar
// events, service orders and branches. Each body reads its arguments, then runs one Database
// operation under the lock.
#include "db/database.h"
#include "lib/commands.h"

namespace tarnik::commands {

using db::Database;

namespace {

// A command without arguments: fn(Database&).
template <class F>
CommandSpec plain(const char* name, F fn) {
  return {name, false, [fn](Args& a) -> Result<OJson> {
            auto s = a.state();
            return answer(with_db(*s, [&](Database& db) { return fn(db); }));
          }};
}

// A command of one text argument: fn(Database&, text).
template <class F>
CommandSpec by_text(const char* name, const char* key, F fn) {
  return {name, false, [key, fn](Args& a) -> Result<OJson> {
            auto s = a.state();
            const std::string v = a.text(key);
            return answer(with_db(*s, [&](Database& db) { return fn(db, v); }));
          }};
}

// A command of one record argument: fn(Database&, record).
template <class R, class F>
CommandSpec by_record(const char* name, const char* key, F fn) {
  return {name, false, [key, fn](Args& a) -> Result<OJson> {
            auto s = a.state();
            const R r = a.record<R>(key);
            return answer(with_db(*s, [&](Database& db) { return fn(db, r); }));
          }};
}

}  // namespace

std::vector<CommandSpec> parties() {
  using S = const std::string&;
  return {
      // customers
      plain("get_customers", [](Database& db) { return db.get_customers(); }),
      by_record<db::Customer>("save_customer", "customer",
                              [](Database& db, const db::Customer& c) { return db.save_customer(c); }),
      by_text("delete_customer", "id", [](Database& db, S id) { return db.delete_customer(id); }),
      by_text("get_customer_ledger", "id", [](Database& db, S id) { return db.get_customer_ledger(id); }),
      by_record<db::CustomerLedgerEntry>(
          "record_customer_payment", "entry",
          [](Database& db, const db::CustomerLedgerEntry& e) { return db.record_customer_payment(e); }),
      // suppliers
      plain("get_suppliers", [](Database& db) { return db.get_suppliers(); }),
      by_record<db::Supplier>("save_supplier", "s",
                              [](Database& db, const db::Supplier& s) { return db.save_supplier(s); }),
      by_text("delete_supplier", "id", [](Database& db, S id) { return db.delete_supplier(id); }),
      by_text("get_supplier_ledger", "supplierId",
              [](Database& db, S id) { return db.get_supplier_ledger(id); }),
      by_record<db::SupplierLedgerEntry>(
          "record_supplier_payment", "entry",
          [](Database& db, const db::SupplierLedgerEntry& e) { return db.record_supplier_payment(e); }),
      // expenses
      plain("get_expenses", [](Database& db) { return db.get_expenses(); }),
      by_record<db::Expense>("save_expense", "expense",
                             [](Database& db, const db::Expense& e) { return db.save_expense(e); }),
      by_text("delete_expense", "id", [](Database& db, S id) { return db.delete_expense(id); }),
      plain("get_expense_categories", [](Database& db) { return db.get_expense_categories(); }),
      {"save_expense_category", false,
       [](Args& a) -> Result<OJson> {
         auto s = a.state();
         const std::string id = a.text("id");
         const std::string name = a.text("name");
         return answer(with_db(*s, [&](Database& db) { return db.save_expense_category(id, name); }));
       }},
      by_text("delete_expense_category", "id",
              [](Database& db, S id) { return db.delete_expense_category(id); }),
      // personnel
      plain("get_personnel", [](Database& db) { return db.get_personnel(); }),
      by_record<db::Personnel>("save_personnel", "p",
                               [](Database& db, const db::Personnel& p) { return db.save_personnel(p); }),
      by_text("delete_personnel", "id", [](Database& db, S id) { return db.delete_personnel(id); }),
      by_text("get_personnel_payments", "personnelId",
              [](Database& db, S id) { return db.get_personnel_payments(id); }),
      by_record<db::PersonnelPayment>(
          "record_personnel_payment", "p",
          [](Database& db, const db::PersonnelPayment& p) { return db.record_personnel_payment(p); }),
      // calendar
      by_text("get_calendar_events", "userId", [](Database& db, S id) { return db.get_calendar_events(id); }),
      by_text("get_upcoming_events", "userId", [](Database& db, S id) { return db.get_upcoming_events(id); }),
      by_record<db::CalendarEvent>(
          "save_calendar_event", "ev",
          [](Database& db, const db::CalendarEvent& e) { return db.save_calendar_event(e); }),
      by_text("delete_calendar_event", "id", [](Database& db, S id) { return db.delete_calendar_event(id); }),
      // service orders
      plain("get_service_orders", [](Database& db) { return db.get_service_orders(); }),
      by_record<db::ServiceOrder>(
          "save_service_order", "order",
          [](Database& db, const db::ServiceOrder& o) { return db.save_service_order(o); }),
      by_text("delete_service_order", "id", [](Database& db, S id) { return db.delete_service_order(id); }),
      by_text("get_service_categories", "sector",
              [](Database& db, S s) { return db.get_service_categories(s); }),
      by_record<db::ServiceCategory>(
          "save_service_category", "cat",
          [](Database& db, const db::ServiceCategory& c) { return db.save_service_category(c); }),
      by_text("delete_service_category", "id",
              [](Database& db, S id) { return db.delete_service_category(id); }),
      // branches
      plain("get_branches", [](Database& db) { return db.get_branches(); }),
      by_record<db::Branch>("save_branch", "b",
                            [](Database& db, const db::Branch& b) { return db.save_branch(b); }),
      by_text("delete_branch", "id", [](Database& db, S id) { return db.delete_branch(id); }),
      // campaigns
      plain("get_campaigns", [](Database& db) { return db.get_campaigns(); }),
      by_record<db::Campaign>("save_campaign", "c",
                              [](Database& db, const db::Campaign& c) { return db.save_campaign(c); }),
      by_text("delete_campaign", "id", [](Database& db, S id) { return db.delete_campaign(id); }),
  };
}

}  // namespace tarnik::commands
