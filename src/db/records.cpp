// Descriptor tables of every record: one line per field, in declaration order.
#include "db/records.h"

namespace tarnik::db {

using codec::field;

// The member's spelling does two jobs: `&T::m` picks the slot a value is stored in and `#m`
// becomes the key. FIELD(Product, branch_id) expands to field<&Product::branch_id>("branch_id"),
// so renaming a member in the header also renames its JSON key for every caller, while a misspelt
// member fails to compile.
#define FIELD(T, m) field<&T::m>(#m)
// The extra `true` marks a key that input may leave out; the member then keeps the initial value
// given in the struct, e.g. a Product without `is_active` comes in as false. This concerns JSON
// input only: read_row_into and write_rows_json never look at the mark, so a NULL column is still
// refused for these bool and double fields.
#define DEFAULTED(T, m) field<&T::m>(#m, true)

// Variadic because the field list holds commas of its own. Both tables are function-local statics,
// built once on the first call, and the returned reference stays good until the program ends;
// `fields` has to be static too, since the descriptor refers to it after the call. The order of
// the list is a contract with the SQL: row readers pair entries and columns by position, not by
// name, and a List entry takes no column. Swapping two text fields would put values under the
// wrong keys with no error. global_search also drops the first SearchHit entry by position, so
// `kind` must stay first there.
#define DESCRIBE(T, ...)                                    \
  const codec::RecordDesc& T::desc() {                      \
    static const codec::FieldDesc fields[] = {__VA_ARGS__}; \
    static const codec::RecordDesc d{#T, fields};           \
    return d;                                               \
  }
// Defines the from_json that TARNIK_RECORD declares in the struct. The two go together: a record
// declared with TARNIK_ROW, such as Sale or TopProduct, has no such member and DECODES on it does
// not compile, while a TARNIK_RECORD without its DECODES line fails at link time once something
// calls from_json.
#define DECODES(T) \
  Result<T> T::from_json(const Json& j) { return codec::decode<T>(j); }
// TARNIK_ANSWER declares this function as a friend inside the struct, so other files find it
// through its argument: to_json(product) works, a call qualified with the namespace does not. Rows
// that write_rows_json turns into text go straight from the statement by way of the descriptor and
// never pass here, so special handling of a record added to to_json would not show up in those
// answers.
#define ENCODES(T) \
  OJson to_json(const T& r) { return codec::encode(r); }

// Sixteen entries, so a product query read from column 0 must yield columns 0 to 15 in this order.
// `tax_rate` is column 8 and a 32-bit integer: a stored 3000000000 stops the read with "Integer
// 3000000000 out of range at index 8", and a real number there is refused as a wrong type. NULL is
// accepted just for `branch_id`, `barcode` and `category_id`. `updated_at` stands between
// defaulted fields but is itself required on input.
DESCRIBE(Product, FIELD(Product, id), FIELD(Product, branch_id), FIELD(Product, barcode),
         FIELD(Product, name), FIELD(Product, category_id), FIELD(Product, unit),
         FIELD(Product, purchase_price), FIELD(Product, sale_price), FIELD(Product, tax_rate),
         FIELD(Product, stock_quantity), FIELD(Product, min_stock_level), DEFAULTED(Product, is_favorite),
         DEFAULTED(Product, is_active), DEFAULTED(Product, synced), FIELD(Product, updated_at),
         DEFAULTED(Product, tare_weight))
DECODES(Product)
ENCODES(Product)

DESCRIBE(ProductCategory, FIELD(ProductCategory, id), FIELD(ProductCategory, name),
         FIELD(ProductCategory, icon), FIELD(ProductCategory, color))
DECODES(ProductCategory)
ENCODES(ProductCategory)

DESCRIBE(Sale, FIELD(Sale, id), FIELD(Sale, branch_id), FIELD(Sale, user_id), FIELD(Sale, total_amount),
         FIELD(Sale, discount_amount), FIELD(Sale, payment_method), FIELD(Sale, customer_id),
         FIELD(Sale, created_at), FIELD(Sale, synced))
ENCODES(Sale)

DESCRIBE(SaleItem, FIELD(SaleItem, id), FIELD(SaleItem, sale_id), FIELD(SaleItem, product_id),
         FIELD(SaleItem, product_name), FIELD(SaleItem, quantity), FIELD(SaleItem, unit_price),
         FIELD(SaleItem, tax_amount), FIELD(SaleItem, total_price))
DECODES(SaleItem)
ENCODES(SaleItem)

DESCRIBE(SaleItemRequest, FIELD(SaleItemRequest, product_id), FIELD(SaleItemRequest, quantity),
         FIELD(SaleItemRequest, unit_price), FIELD(SaleItemRequest, tax_amount),
         FIELD(SaleItemRequest, total_price))
DECODES(SaleItemRequest)

DESCRIBE(SaleRequest, FIELD(SaleRequest, branch_id), FIELD(SaleRequest, user_id),
         FIELD(SaleRequest, total_amount), FIELD(SaleRequest, discount_amount),
         FIELD(SaleRequest, payment_method), FIELD(SaleRequest, customer_id), FIELD(SaleRequest, items))
DECODES(SaleRequest)

DESCRIBE(Warehouse, FIELD(Warehouse, id), FIELD(Warehouse, branch_id), FIELD(Warehouse, name),
         FIELD(Warehouse, location))
DECODES(Warehouse)
ENCODES(Warehouse)

DESCRIBE(StockTransfer, FIELD(StockTransfer, id), FIELD(StockTransfer, from_branch_id),
         FIELD(StockTransfer, to_branch_id), FIELD(StockTransfer, user_id), FIELD(StockTransfer, product_id),
         FIELD(StockTransfer, quantity), FIELD(StockTransfer, status), FIELD(StockTransfer, created_at))
DECODES(StockTransfer)

DESCRIBE(InventoryInItem, FIELD(InventoryInItem, product_id), FIELD(InventoryInItem, quantity),
         FIELD(InventoryInItem, purchase_price))
DECODES(InventoryInItem)

DESCRIBE(InventoryInRequest, FIELD(InventoryInRequest, supplier_id), FIELD(InventoryInRequest, user_id),
         FIELD(InventoryInRequest, branch_id), FIELD(InventoryInRequest, items))
DECODES(InventoryInRequest)

DESCRIBE(Customer, FIELD(Customer, id), FIELD(Customer, branch_id), FIELD(Customer, kind),
         FIELD(Customer, name), FIELD(Customer, tax_id), FIELD(Customer, phone), FIELD(Customer, email),
         FIELD(Customer, balance), FIELD(Customer, risk_limit))
DECODES(Customer)
ENCODES(Customer)

DESCRIBE(CustomerLedgerEntry, FIELD(CustomerLedgerEntry, id), FIELD(CustomerLedgerEntry, customer_id),
         FIELD(CustomerLedgerEntry, user_id), FIELD(CustomerLedgerEntry, kind),
         FIELD(CustomerLedgerEntry, amount), FIELD(CustomerLedgerEntry, notes),
         FIELD(CustomerLedgerEntry, created_at))
DECODES(CustomerLedgerEntry)
ENCODES(CustomerLedgerEntry)

DESCRIBE(Supplier, FIELD(Supplier, id), FIELD(Supplier, branch_id), FIELD(Supplier, company_name),
         FIELD(Supplier, contact_name), FIELD(Supplier, phone), FIELD(Supplier, balance),
         FIELD(Supplier, category))
DECODES(Supplier)
ENCODES(Supplier)

DESCRIBE(SupplierLedgerEntry, FIELD(SupplierLedgerEntry, id), FIELD(SupplierLedgerEntry, supplier_id),
         FIELD(SupplierLedgerEntry, user_id), FIELD(SupplierLedgerEntry, kind),
         FIELD(SupplierLedgerEntry, amount), FIELD(SupplierLedgerEntry, notes),
         FIELD(SupplierLedgerEntry, created_at))
DECODES(SupplierLedgerEntry)
ENCODES(SupplierLedgerEntry)

DESCRIBE(ServiceOrder, FIELD(ServiceOrder, id), FIELD(ServiceOrder, branch_id),
         FIELD(ServiceOrder, customer_id), FIELD(ServiceOrder, category_id), FIELD(ServiceOrder, device_info),
         FIELD(ServiceOrder, issue_description), FIELD(ServiceOrder, solution_notes),
         FIELD(ServiceOrder, status), FIELD(ServiceOrder, estimated_cost), FIELD(ServiceOrder, final_cost),
         FIELD(ServiceOrder, created_at), FIELD(ServiceOrder, updated_at))
DECODES(ServiceOrder)
ENCODES(ServiceOrder)

DESCRIBE(ServiceCategory, FIELD(ServiceCategory, id), FIELD(ServiceCategory, name),
         FIELD(ServiceCategory, sector))
DECODES(ServiceCategory)
ENCODES(ServiceCategory)

DESCRIBE(CalendarEvent, FIELD(CalendarEvent, id), FIELD(CalendarEvent, user_id), FIELD(CalendarEvent, title),
         FIELD(CalendarEvent, description), FIELD(CalendarEvent, start_time), FIELD(CalendarEvent, end_time),
         FIELD(CalendarEvent, kind))
DECODES(CalendarEvent)
ENCODES(CalendarEvent)

DESCRIBE(Campaign, FIELD(Campaign, id), FIELD(Campaign, title), FIELD(Campaign, description),
         FIELD(Campaign, kind), FIELD(Campaign, value), FIELD(Campaign, start_date),
         FIELD(Campaign, end_date), FIELD(Campaign, is_active))
DECODES(Campaign)
ENCODES(Campaign)

DESCRIBE(Expense, FIELD(Expense, id), FIELD(Expense, branch_id), FIELD(Expense, category),
         FIELD(Expense, amount), FIELD(Expense, description), FIELD(Expense, date))
DECODES(Expense)
ENCODES(Expense)

DESCRIBE(Personnel, FIELD(Personnel, id), FIELD(Personnel, branch_id), FIELD(Personnel, full_name),
         FIELD(Personnel, role), FIELD(Personnel, phone), FIELD(Personnel, salary),
         FIELD(Personnel, start_date))
DECODES(Personnel)
ENCODES(Personnel)

DESCRIBE(PersonnelPayment, FIELD(PersonnelPayment, id), FIELD(PersonnelPayment, personnel_id),
         FIELD(PersonnelPayment, amount), FIELD(PersonnelPayment, kind), FIELD(PersonnelPayment, notes),
         FIELD(PersonnelPayment, created_at))
DECODES(PersonnelPayment)
ENCODES(PersonnelPayment)

DESCRIBE(User, FIELD(User, id), FIELD(User, branch_id), FIELD(User, role_id), FIELD(User, username),
         FIELD(User, full_name), FIELD(User, is_active))
DECODES(User)
ENCODES(User)

DESCRIBE(Branch, FIELD(Branch, id), FIELD(Branch, company_id), FIELD(Branch, name), FIELD(Branch, address),
         FIELD(Branch, phone))
DECODES(Branch)
ENCODES(Branch)

DESCRIBE(MarketplaceConfig, FIELD(MarketplaceConfig, id), FIELD(MarketplaceConfig, platform),
         FIELD(MarketplaceConfig, api_key), FIELD(MarketplaceConfig, api_secret),
         FIELD(MarketplaceConfig, is_active), FIELD(MarketplaceConfig, last_sync))
DECODES(MarketplaceConfig)
ENCODES(MarketplaceConfig)

DESCRIBE(DashboardStats, FIELD(DashboardStats, today_revenue), FIELD(DashboardStats, today_sales_count),
         FIELD(DashboardStats, marketplace_revenue), FIELD(DashboardStats, total_receivables),
         FIELD(DashboardStats, pending_services_count), FIELD(DashboardStats, low_stock_count))
ENCODES(DashboardStats)

DESCRIBE(DailySummary, FIELD(DailySummary, total_revenue), FIELD(DailySummary, transaction_count),
         FIELD(DailySummary, average_ticket))
ENCODES(DailySummary)

DESCRIBE(TopProduct, FIELD(TopProduct, name), FIELD(TopProduct, quantity), FIELD(TopProduct, revenue))
ENCODES(TopProduct)

DESCRIBE(SearchHit, FIELD(SearchHit, kind), FIELD(SearchHit, id), FIELD(SearchHit, name),
         FIELD(SearchHit, subtitle))
ENCODES(SearchHit)

DESCRIBE(TransactionHistoryEntry, FIELD(TransactionHistoryEntry, id), FIELD(TransactionHistoryEntry, kind),
         FIELD(TransactionHistoryEntry, category), FIELD(TransactionHistoryEntry, amount),
         FIELD(TransactionHistoryEntry, description), FIELD(TransactionHistoryEntry, date))
ENCODES(TransactionHistoryEntry)

}  // namespace tarnik::db
