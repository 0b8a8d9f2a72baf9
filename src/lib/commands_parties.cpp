// Parties and organisation: customers, suppliers, expenses, campaigns, personnel, calendar
// events, service orders and branches. Each body reads its arguments, then runs one Database
// operation under the lock.
#include "db/database.h"
#include "lib/command_bodies.h"
#include "lib/commands.h"

namespace tarnik::commands {

using db::Database;

// The helper in a row must fit the signature of its Database member: no_args for none, one_text
// for a string, one_record for a record, text_and for a string and a value. one_record rows name
// no record type, because the overload for member pointers deduces R from the member's const R&
// parameter. A member that takes its record by value, or is itself const, does not match that
// overload, and its row stops compiling. text_and needs its value type written out, since nothing
// in the call lets it be deduced.
std::vector<CommandSpec> parties() {
  // The quoted key is the name under which the caller sends the argument, and it differs between
  // similar rows: get_customer_ledger reads "id", get_supplier_ledger reads "supplierId". Changing
  // a key changes what callers must send, and the compiler cannot notice. For
  // save_expense_category the body reads "id", then "name", and passes them to the member in that
  // order; both are strings, so swapped keys would still compile and hand over the name as the id.
  return {
      // customers
      {"get_customers", false, no_args(&Database::get_customers)},
      {"save_customer", false, one_record("customer", &Database::save_customer)},
      {"delete_customer", false, one_text("id", &Database::delete_customer)},
      {"get_customer_ledger", false, one_text("id", &Database::get_customer_ledger)},
      {"record_customer_payment", false, one_record("entry", &Database::record_customer_payment)},
      // suppliers
      {"get_suppliers", false, no_args(&Database::get_suppliers)},
      {"save_supplier", false, one_record("s", &Database::save_supplier)},
      {"delete_supplier", false, one_text("id", &Database::delete_supplier)},
      {"get_supplier_ledger", false, one_text("supplierId", &Database::get_supplier_ledger)},
      {"record_supplier_payment", false, one_record("entry", &Database::record_supplier_payment)},
      // expenses
      {"get_expenses", false, no_args(&Database::get_expenses)},
      {"save_expense", false, one_record("expense", &Database::save_expense)},
      {"delete_expense", false, one_text("id", &Database::delete_expense)},
      {"get_expense_categories", false, no_args(&Database::get_expense_categories)},
      {"save_expense_category", false, text_and<std::string>("id", "name", &Database::save_expense_category)},
      {"delete_expense_category", false, one_text("id", &Database::delete_expense_category)},
      // personnel
      {"get_personnel", false, no_args(&Database::get_personnel)},
      {"save_personnel", false, one_record("p", &Database::save_personnel)},
      {"delete_personnel", false, one_text("id", &Database::delete_personnel)},
      {"get_personnel_payments", false, one_text("personnelId", &Database::get_personnel_payments)},
      {"record_personnel_payment", false, one_record("p", &Database::record_personnel_payment)},
      // calendar
      {"get_calendar_events", false, one_text("userId", &Database::get_calendar_events)},
      {"get_upcoming_events", false, one_text("userId", &Database::get_upcoming_events)},
      {"save_calendar_event", false, one_record("ev", &Database::save_calendar_event)},
      {"delete_calendar_event", false, one_text("id", &Database::delete_calendar_event)},
      // service orders
      {"get_service_orders", false, no_args(&Database::get_service_orders)},
      {"save_service_order", false, one_record("order", &Database::save_service_order)},
      {"delete_service_order", false, one_text("id", &Database::delete_service_order)},
      {"get_service_categories", false, one_text("sector", &Database::get_service_categories)},
      {"save_service_category", false, one_record("cat", &Database::save_service_category)},
      {"delete_service_category", false, one_text("id", &Database::delete_service_category)},
      // branches
      {"get_branches", false, no_args(&Database::get_branches)},
      {"save_branch", false, one_record("b", &Database::save_branch)},
      {"delete_branch", false, one_text("id", &Database::delete_branch)},
      // campaigns
      {"get_campaigns", false, no_args(&Database::get_campaigns)},
      {"save_campaign", false, one_record("c", &Database::save_campaign)},
      {"delete_campaign", false, one_text("id", &Database::delete_campaign)},
  };
}

}  // namespace tarnik::commands
