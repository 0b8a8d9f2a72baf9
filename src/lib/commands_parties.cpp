// Parties and organisation: customers, suppliers, expenses, campaigns, personnel, calendar
// events, service orders and branches. Each body reads its arguments, then runs one Database
// operation under the lock.
#include "db/database.h"
#include "lib/command_bodies.h"
#include "lib/commands.h"

namespace tarnik::commands {

using db::Database;

std::vector<CommandSpec> parties() {
  using S = const std::string&;
  return {
      // customers
      {"get_customers", false, no_args([](Database& db) { return db.get_customers(); })},
      {"save_customer", false,
       one_record<db::Customer>("customer",
                                [](Database& db, const db::Customer& c) { return db.save_customer(c); })},
      {"delete_customer", false, one_text("id", [](Database& db, S id) { return db.delete_customer(id); })},
      {"get_customer_ledger", false,
       one_text("id", [](Database& db, S id) { return db.get_customer_ledger(id); })},
      {"record_customer_payment", false,
       one_record<db::CustomerLedgerEntry>(
           "entry",
           [](Database& db, const db::CustomerLedgerEntry& e) { return db.record_customer_payment(e); })},
      // suppliers
      {"get_suppliers", false, no_args([](Database& db) { return db.get_suppliers(); })},
      {"save_supplier", false,
       one_record<db::Supplier>("s",
                                [](Database& db, const db::Supplier& s) { return db.save_supplier(s); })},
      {"delete_supplier", false, one_text("id", [](Database& db, S id) { return db.delete_supplier(id); })},
      {"get_supplier_ledger", false,
       one_text("supplierId", [](Database& db, S id) { return db.get_supplier_ledger(id); })},
      {"record_supplier_payment", false,
       one_record<db::SupplierLedgerEntry>(
           "entry",
           [](Database& db, const db::SupplierLedgerEntry& e) { return db.record_supplier_payment(e); })},
      // expenses
      {"get_expenses", false, no_args([](Database& db) { return db.get_expenses(); })},
      {"save_expense", false,
       one_record<db::Expense>("expense",
                               [](Database& db, const db::Expense& e) { return db.save_expense(e); })},
      {"delete_expense", false, one_text("id", [](Database& db, S id) { return db.delete_expense(id); })},
      {"get_expense_categories", false, no_args([](Database& db) { return db.get_expense_categories(); })},
      {"save_expense_category", false,
       [](Args& a) -> Result<OJson> {
         auto s = a.state();
         const std::string id = a.text("id");
         const std::string name = a.text("name");
         return answer(with_db(*s, [&](Database& db) { return db.save_expense_category(id, name); }));
       }},
      {"delete_expense_category", false,
       one_text("id", [](Database& db, S id) { return db.delete_expense_category(id); })},
      // personnel
      {"get_personnel", false, no_args([](Database& db) { return db.get_personnel(); })},
      {"save_personnel", false,
       one_record<db::Personnel>("p",
                                 [](Database& db, const db::Personnel& p) { return db.save_personnel(p); })},
      {"delete_personnel", false, one_text("id", [](Database& db, S id) { return db.delete_personnel(id); })},
      {"get_personnel_payments", false,
       one_text("personnelId", [](Database& db, S id) { return db.get_personnel_payments(id); })},
      {"record_personnel_payment", false,
       one_record<db::PersonnelPayment>(
           "p", [](Database& db, const db::PersonnelPayment& p) { return db.record_personnel_payment(p); })},
      // calendar
      {"get_calendar_events", false,
       one_text("userId", [](Database& db, S id) { return db.get_calendar_events(id); })},
      {"get_upcoming_events", false,
       one_text("userId", [](Database& db, S id) { return db.get_upcoming_events(id); })},
      {"save_calendar_event", false,
       one_record<db::CalendarEvent>(
           "ev", [](Database& db, const db::CalendarEvent& e) { return db.save_calendar_event(e); })},
      {"delete_calendar_event", false,
       one_text("id", [](Database& db, S id) { return db.delete_calendar_event(id); })},
      // service orders
      {"get_service_orders", false, no_args([](Database& db) { return db.get_service_orders(); })},
      {"save_service_order", false,
       one_record<db::ServiceOrder>(
           "order", [](Database& db, const db::ServiceOrder& o) { return db.save_service_order(o); })},
      {"delete_service_order", false,
       one_text("id", [](Database& db, S id) { return db.delete_service_order(id); })},
      {"get_service_categories", false,
       one_text("sector", [](Database& db, S s) { return db.get_service_categories(s); })},
      {"save_service_category", false,
       one_record<db::ServiceCategory>(
           "cat", [](Database& db, const db::ServiceCategory& c) { return db.save_service_category(c); })},
      {"delete_service_category", false,
       one_text("id", [](Database& db, S id) { return db.delete_service_category(id); })},
      // branches
      {"get_branches", false, no_args([](Database& db) { return db.get_branches(); })},
      {"save_branch", false,
       one_record<db::Branch>("b", [](Database& db, const db::Branch& b) { return db.save_branch(b); })},
      {"delete_branch", false, one_text("id", [](Database& db, S id) { return db.delete_branch(id); })},
      // campaigns
      {"get_campaigns", false, no_args([](Database& db) { return db.get_campaigns(); })},
      {"save_campaign", false,
       one_record<db::Campaign>("c",
                                [](Database& db, const db::Campaign& c) { return db.save_campaign(c); })},
      {"delete_campaign", false, one_text("id", [](Database& db, S id) { return db.delete_campaign(id); })},
  };
}

}  // namespace tarnik::commands
