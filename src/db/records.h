// The records of the data model and the report rows, as they cross the command surface.
//
// Field order is declaration order: the order of the array form, of the keys written by
// to_json, and of the columns a row reader expects (db/row_reader.h). A column named `type`
// travels under the key `kind`. Defaults written here are the values an absent defaulted key
// takes (only Product has such fields); every other non-optional field is required on input.
//
// Decodable records have kRecordName and from_json (object or array form; the failure text is
// the error); answered records have to_json (every key, none as null).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/record_codec.h"
#include "util/result.h"

namespace tarnik::db {

using OptText = std::optional<std::string>;

#define TARNIK_RECORD(T)                            \
  static const ::tarnik::codec::RecordDesc& desc(); \
  static constexpr const char* kRecordName = #T;    \
  static Result<T> from_json(const Json& j);

#define TARNIK_ANSWER(T) friend OJson to_json(const T& r);

#define TARNIK_ROW(T) static const ::tarnik::codec::RecordDesc& desc();

// --- catalogue and sales ---

struct Product {
  std::string id;
  OptText branch_id;
  OptText barcode;
  std::string name;
  OptText category_id;
  std::string unit;
  double purchase_price = 0;
  double sale_price = 0;
  std::int32_t tax_rate = 0;
  double stock_quantity = 0;
  double min_stock_level = 0;
  bool is_favorite = false;
  bool is_active = false;  // absent means inactive, as the contract says
  bool synced = false;
  std::string updated_at;
  double tare_weight = 0;
  TARNIK_RECORD(Product)
  TARNIK_ANSWER(Product)
};

struct ProductCategory {
  std::string id;
  std::string name;
  OptText icon;
  OptText color;
  TARNIK_RECORD(ProductCategory)
  TARNIK_ANSWER(ProductCategory)
};

struct Sale {
  std::string id;
  std::string branch_id;
  std::string user_id;
  double total_amount = 0;
  double discount_amount = 0;
  std::string payment_method;
  OptText customer_id;
  std::string created_at;
  bool synced = false;
  TARNIK_ROW(Sale)
  TARNIK_ANSWER(Sale)
};

struct SaleItem {
  std::string id;
  std::string sale_id;
  std::string product_id;
  std::string product_name;
  double quantity = 0;
  double unit_price = 0;
  double tax_amount = 0;
  double total_price = 0;
  TARNIK_RECORD(SaleItem)
  TARNIK_ANSWER(SaleItem)
};

struct SaleItemRequest {
  std::string product_id;
  double quantity = 0;
  double unit_price = 0;
  double tax_amount = 0;
  double total_price = 0;
  TARNIK_RECORD(SaleItemRequest)
};

struct SaleRequest {
  std::string branch_id;
  std::string user_id;
  double total_amount = 0;
  double discount_amount = 0;
  std::string payment_method;
  OptText customer_id;
  std::vector<SaleItemRequest> items;
  TARNIK_RECORD(SaleRequest)
};

// --- warehouses and stock movements ---

struct Warehouse {
  std::string id;
  std::string branch_id;
  std::string name;
  OptText location;
  TARNIK_RECORD(Warehouse)
  TARNIK_ANSWER(Warehouse)
};

struct StockTransfer {
  std::string id;
  std::string from_branch_id;
  std::string to_branch_id;
  std::string user_id;
  std::string product_id;
  double quantity = 0;
  std::string status;
  std::string created_at;
  TARNIK_RECORD(StockTransfer)
};

struct InventoryInItem {
  std::string product_id;
  double quantity = 0;
  double purchase_price = 0;
  TARNIK_RECORD(InventoryInItem)
};

struct InventoryInRequest {
  std::string supplier_id;
  std::string user_id;
  std::string branch_id;
  std::vector<InventoryInItem> items;
  TARNIK_RECORD(InventoryInRequest)
};

// --- customers and suppliers ---

struct Customer {
  std::string id;
  std::string branch_id;
  std::string kind;  // column `type`
  std::string name;
  OptText tax_id;
  OptText phone;
  OptText email;
  double balance = 0;
  double risk_limit = 0;
  TARNIK_RECORD(Customer)
  TARNIK_ANSWER(Customer)
};

struct CustomerLedgerEntry {
  std::string id;
  std::string customer_id;
  std::string user_id;
  std::string kind;  // column `type`
  double amount = 0;
  OptText notes;
  std::string created_at;
  TARNIK_RECORD(CustomerLedgerEntry)
  TARNIK_ANSWER(CustomerLedgerEntry)
};

struct Supplier {
  std::string id;
  std::string branch_id;
  std::string company_name;
  OptText contact_name;
  OptText phone;
  double balance = 0;
  OptText category;
  TARNIK_RECORD(Supplier)
  TARNIK_ANSWER(Supplier)
};

struct SupplierLedgerEntry {
  std::string id;
  std::string supplier_id;
  std::string user_id;
  std::string kind;  // column `type`
  double amount = 0;
  OptText notes;
  std::string created_at;
  TARNIK_RECORD(SupplierLedgerEntry)
  TARNIK_ANSWER(SupplierLedgerEntry)
};

// --- services, calendar, campaigns ---

struct ServiceOrder {
  std::string id;
  std::string branch_id;
  std::string customer_id;
  std::string category_id;
  std::string device_info;  // JSON text, stored and answered unparsed
  std::string issue_description;
  OptText solution_notes;
  std::string status;
  double estimated_cost = 0;
  double final_cost = 0;
  std::string created_at;
  std::string updated_at;
  TARNIK_RECORD(ServiceOrder)
  TARNIK_ANSWER(ServiceOrder)
};

struct ServiceCategory {
  std::string id;
  std::string name;
  std::string sector;
  TARNIK_RECORD(ServiceCategory)
  TARNIK_ANSWER(ServiceCategory)
};

struct CalendarEvent {
  std::string id;
  std::string user_id;
  std::string title;
  OptText description;
  std::string start_time;
  std::string end_time;
  std::string kind;
  TARNIK_RECORD(CalendarEvent)
  TARNIK_ANSWER(CalendarEvent)
};

struct Campaign {
  std::string id;
  std::string title;
  OptText description;
  std::string kind;
  double value = 0;
  std::string start_date;
  std::string end_date;
  bool is_active = false;
  TARNIK_RECORD(Campaign)
  TARNIK_ANSWER(Campaign)
};

// --- expenses and personnel ---

struct Expense {
  std::string id;
  std::string branch_id;
  std::string category;
  double amount = 0;
  std::string description;
  std::string date;
  TARNIK_RECORD(Expense)
  TARNIK_ANSWER(Expense)
};

struct Personnel {
  std::string id;
  std::string branch_id;
  std::string full_name;
  std::string role;
  OptText phone;
  double salary = 0;
  std::string start_date;
  TARNIK_RECORD(Personnel)
  TARNIK_ANSWER(Personnel)
};

struct PersonnelPayment {
  std::string id;
  std::string personnel_id;
  double amount = 0;
  std::string kind;  // column `type`
  OptText notes;
  std::string created_at;
  TARNIK_RECORD(PersonnelPayment)
  TARNIK_ANSWER(PersonnelPayment)
};

// --- organisation and integrations ---

// Never carries a password; a `password_hash` key on input is skipped like any unknown key.
struct User {
  std::string id;
  std::string branch_id;
  std::string role_id;
  std::string username;
  std::string full_name;
  bool is_active = false;
  TARNIK_RECORD(User)
  TARNIK_ANSWER(User)
};

struct Branch {
  std::string id;
  std::string company_id;
  std::string name;
  OptText address;
  OptText phone;
  TARNIK_RECORD(Branch)
  TARNIK_ANSWER(Branch)
};

struct MarketplaceConfig {
  std::string id;
  std::string platform;
  std::string api_key;
  OptText api_secret;
  bool is_active = false;
  OptText last_sync;
  TARNIK_RECORD(MarketplaceConfig)
  TARNIK_ANSWER(MarketplaceConfig)
};

// --- report rows (answered only) ---

struct DashboardStats {
  double today_revenue = 0;
  std::int32_t today_sales_count = 0;
  double marketplace_revenue = 0;
  double total_receivables = 0;
  std::int32_t pending_services_count = 0;
  std::int32_t low_stock_count = 0;
  TARNIK_ROW(DashboardStats)
  TARNIK_ANSWER(DashboardStats)
};

struct DailySummary {
  double total_revenue = 0;
  std::int32_t transaction_count = 0;
  double average_ticket = 0;
  TARNIK_ROW(DailySummary)
  TARNIK_ANSWER(DailySummary)
};

struct TopProduct {
  std::string name;
  double quantity = 0;
  double revenue = 0;
  TARNIK_ROW(TopProduct)
  TARNIK_ANSWER(TopProduct)
};

struct SearchHit {
  std::string kind;  // "PRODUCT" or "CUSTOMER"
  std::string id;
  std::string name;
  OptText subtitle;
  TARNIK_ROW(SearchHit)
  TARNIK_ANSWER(SearchHit)
};

struct TransactionHistoryEntry {
  std::string id;
  std::string kind;  // "SALE", "EXPENSE", "PAYMENT_IN", "PAYMENT_OUT"
  std::string category;
  double amount = 0;
  std::string description;
  std::string date;
  TARNIK_ROW(TransactionHistoryEntry)
  TARNIK_ANSWER(TransactionHistoryEntry)
};

#undef TARNIK_RECORD
#undef TARNIK_ANSWER
#undef TARNIK_ROW

}  // namespace tarnik::db
