/*
 * Holds the store's table and index definitions as three SQL texts; nothing here runs them. They
 * are split by when they can run: kSchemaSql first, then the migrations, then the two index texts.
 * Each statement carries IF NOT EXISTS, so running a text again leaves the tables, indexes and
 * rows already present as they are. For the same reason a column added to a CREATE TABLE here
 * reaches new stores only, and an existing store needs a migration for it. An index on such a
 * column therefore belongs in a text that runs after the migrations.
 */
#include "db/schema.h"

namespace tarnik::db {

// Column types are SQLite affinities, not limits: DECIMAL(12, 2) neither rounds nor refuses 2.345,
// so rounding is up to the writer. A DEFAULT fills only a column the INSERT leaves out; an
// explicit NULL is stored as NULL, or refused under NOT NULL. CURRENT_TIMESTAMP is UTC in whole
// seconds. REFERENCES clauses act only on a connection with foreign_keys switched on.
// customer_ledger.user_id has no such clause, so the ledger itself accepts an unknown user. In
// payments, UNIQUE treats NULLs as distinct and CHECK passes on NULL: closed rows pile up freely,
// while a second open_slot of 1 is refused.
const char* const kSchemaSql = R"SQL(
CREATE TABLE IF NOT EXISTS companies (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    tax_id TEXT,
    address TEXT,
    logo TEXT,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS branches (
    id TEXT PRIMARY KEY,
    company_id TEXT NOT NULL,
    name TEXT NOT NULL,
    address TEXT,
    phone TEXT,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY(company_id) REFERENCES companies(id)
);

CREATE TABLE IF NOT EXISTS warehouses (
    id TEXT PRIMARY KEY,
    branch_id TEXT NOT NULL,
    name TEXT NOT NULL,
    location TEXT,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY(branch_id) REFERENCES branches(id)
);

CREATE TABLE IF NOT EXISTS roles (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    permissions TEXT, -- JSON
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS users (
    id TEXT PRIMARY KEY,
    branch_id TEXT NOT NULL,
    role_id TEXT NOT NULL,
    username TEXT UNIQUE NOT NULL,
    password_hash TEXT NOT NULL,
    full_name TEXT NOT NULL,
    is_active BOOLEAN DEFAULT TRUE,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY(branch_id) REFERENCES branches(id),
    FOREIGN KEY(role_id) REFERENCES roles(id)
);

CREATE TABLE IF NOT EXISTS product_categories (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    icon TEXT,
    color TEXT,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS products (
    id TEXT PRIMARY KEY,
    branch_id TEXT, -- Multi-branch support
    barcode TEXT UNIQUE,
    name TEXT NOT NULL,
    category_id TEXT,
    unit TEXT DEFAULT 'adet',
    purchase_price DECIMAL(12, 2) DEFAULT 0.00,
    sale_price DECIMAL(12, 2) NOT NULL,
    tax_rate INTEGER DEFAULT 18,
    stock_quantity DECIMAL(12, 3) DEFAULT 0.000,
    min_stock_level DECIMAL(12, 3) DEFAULT 0.000,
    is_favorite BOOLEAN DEFAULT FALSE,
    is_active BOOLEAN DEFAULT TRUE,
    synced BOOLEAN DEFAULT FALSE,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    tare_weight DECIMAL(12, 3) DEFAULT 0.000,
    FOREIGN KEY(branch_id) REFERENCES branches(id),
    FOREIGN KEY(category_id) REFERENCES product_categories(id)
);

CREATE TABLE IF NOT EXISTS customers (
    id TEXT PRIMARY KEY,
    branch_id TEXT NOT NULL,
    type TEXT DEFAULT 'INDIVIDUAL',
    name TEXT NOT NULL,
    tax_id TEXT,
    phone TEXT,
    email TEXT,
    balance DECIMAL(12, 2) DEFAULT 0.00,
    risk_limit DECIMAL(12, 2) DEFAULT 0.00,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY(branch_id) REFERENCES branches(id)
);

CREATE TABLE IF NOT EXISTS sales (
    id TEXT PRIMARY KEY,
    branch_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    total_amount DECIMAL(12, 2) NOT NULL,
    discount_amount DECIMAL(12, 2) DEFAULT 0.00,
    payment_method TEXT NOT NULL,
    customer_id TEXT,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    synced BOOLEAN DEFAULT FALSE,
    payment_id TEXT, -- the payment the sale was recorded from (payments.id)
    FOREIGN KEY(branch_id) REFERENCES branches(id),
    FOREIGN KEY(user_id) REFERENCES users(id),
    FOREIGN KEY(customer_id) REFERENCES customers(id)
);

CREATE TABLE IF NOT EXISTS sale_items (
    id TEXT PRIMARY KEY,
    sale_id TEXT NOT NULL,
    product_id TEXT NOT NULL,
    quantity DECIMAL(12, 3) NOT NULL,
    unit_price DECIMAL(12, 2) NOT NULL,
    tax_amount DECIMAL(12, 2) NOT NULL,
    total_price DECIMAL(12, 2) NOT NULL,
    FOREIGN KEY(sale_id) REFERENCES sales(id) ON DELETE CASCADE,
    FOREIGN KEY(product_id) REFERENCES products(id)
);

CREATE TABLE IF NOT EXISTS stock_transactions (
    id TEXT PRIMARY KEY,
    branch_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    product_id TEXT NOT NULL,
    type TEXT NOT NULL,
    quantity DECIMAL(12, 3) NOT NULL,
    reason TEXT,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    synced BOOLEAN DEFAULT FALSE,
    FOREIGN KEY(branch_id) REFERENCES branches(id),
    FOREIGN KEY(user_id) REFERENCES users(id),
    FOREIGN KEY(product_id) REFERENCES products(id)
);

CREATE TABLE IF NOT EXISTS customer_interactions (
    id TEXT PRIMARY KEY,
    customer_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    type TEXT NOT NULL, -- CALL, VISIT, NOTE
    notes TEXT,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY(customer_id) REFERENCES customers(id),
    FOREIGN KEY(user_id) REFERENCES users(id)
);

CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS sync_queue (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    table_name TEXT NOT NULL,
    record_id TEXT NOT NULL,
    action TEXT NOT NULL,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_products_barcode ON products(barcode);
CREATE INDEX IF NOT EXISTS idx_sales_created_at ON sales(created_at);
CREATE INDEX IF NOT EXISTS idx_stock_product_date ON stock_transactions(product_id, created_at);
CREATE INDEX IF NOT EXISTS idx_customers_branch ON customers(branch_id);

CREATE TABLE IF NOT EXISTS customer_ledger (
    id TEXT PRIMARY KEY,
    customer_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    type TEXT NOT NULL, -- DEBT, PAYMENT, SALE
    amount DECIMAL(12, 2) NOT NULL,
    notes TEXT,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY(customer_id) REFERENCES customers(id)
);

CREATE TABLE IF NOT EXISTS stock_transfers (
    id TEXT PRIMARY KEY,
    from_branch_id TEXT NOT NULL,
    to_branch_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    product_id TEXT NOT NULL,
    quantity DECIMAL(12, 3) NOT NULL,
    status TEXT DEFAULT 'PENDING',
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY(from_branch_id) REFERENCES branches(id),
    FOREIGN KEY(to_branch_id) REFERENCES branches(id),
    FOREIGN KEY(product_id) REFERENCES products(id)
);

CREATE TABLE IF NOT EXISTS expenses (
    id TEXT PRIMARY KEY,
    branch_id TEXT NOT NULL,
    category TEXT NOT NULL,
    amount DECIMAL(12, 2) NOT NULL,
    description TEXT,
    date TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY(branch_id) REFERENCES branches(id)
);

CREATE TABLE IF NOT EXISTS expense_categories (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS personnel (
    id TEXT PRIMARY KEY,
    branch_id TEXT NOT NULL,
    full_name TEXT NOT NULL,
    role TEXT,
    phone TEXT,
    salary DECIMAL(12, 2) DEFAULT 0.00,
    start_date TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY(branch_id) REFERENCES branches(id)
);

CREATE TABLE IF NOT EXISTS suppliers (
    id TEXT PRIMARY KEY,
    branch_id TEXT NOT NULL,
    company_name TEXT NOT NULL,
    contact_name TEXT,
    phone TEXT,
    balance DECIMAL(12, 2) DEFAULT 0.00,
    category TEXT,
    FOREIGN KEY(branch_id) REFERENCES branches(id)
);

CREATE TABLE IF NOT EXISTS service_categories (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    sector TEXT NOT NULL -- GENERAL, AUTO, PC, REPAIR
);

CREATE TABLE IF NOT EXISTS service_orders (
    id TEXT PRIMARY KEY,
    branch_id TEXT NOT NULL,
    customer_id TEXT NOT NULL,
    category_id TEXT NOT NULL,
    device_info TEXT NOT NULL, -- JSON
    issue_description TEXT NOT NULL,
    solution_notes TEXT,
    status TEXT DEFAULT 'PENDING',
    estimated_cost DECIMAL(12, 2) DEFAULT 0.00,
    final_cost DECIMAL(12, 2) DEFAULT 0.00,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY(branch_id) REFERENCES branches(id),
    FOREIGN KEY(customer_id) REFERENCES customers(id),
    FOREIGN KEY(category_id) REFERENCES service_categories(id)
);

CREATE TABLE IF NOT EXISTS marketplace_configs (
    id TEXT PRIMARY KEY,
    platform TEXT UNIQUE NOT NULL, -- TRENDYOL, HEPSIBURADA, AMAZON
    api_key TEXT NOT NULL,
    api_secret TEXT,
    is_active BOOLEAN DEFAULT TRUE,
    last_sync TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS campaigns (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    description TEXT,
    kind TEXT NOT NULL, -- DISCOUNT, COUPON, LOYALTY
    value DECIMAL(12, 2) DEFAULT 0.00,
    start_date TIMESTAMP,
    end_date TIMESTAMP,
    is_active BOOLEAN DEFAULT TRUE,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS calendar_events (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL,
    title TEXT NOT NULL,
    description TEXT,
    start_time TIMESTAMP NOT NULL,
    end_time TIMESTAMP NOT NULL,
    kind TEXT NOT NULL, -- MEETING, SERVICE, DEADLINE
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY(user_id) REFERENCES users(id)
);

CREATE TABLE IF NOT EXISTS personnel_payments (
    id TEXT PRIMARY KEY,
    personnel_id TEXT NOT NULL,
    amount DECIMAL(12, 2) NOT NULL,
    type TEXT NOT NULL, -- SALARY, BONUS, ADVANCE
    notes TEXT,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY(personnel_id) REFERENCES personnel(id)
);

CREATE TABLE IF NOT EXISTS supplier_ledger (
    id TEXT PRIMARY KEY,
    supplier_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    type TEXT NOT NULL, -- DEBT, PAYMENT
    amount DECIMAL(12, 2) NOT NULL,
    notes TEXT,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY(supplier_id) REFERENCES suppliers(id)
);

-- A payment at the counter from before the terminal is asked until its sale is recorded.
-- open_slot is 1 while the payment is unfinished and NULL once it is closed, so the store
-- itself holds at most one unfinished payment. A closed payment keeps neither its sale ('')
-- nor its copy (NULL).
CREATE TABLE IF NOT EXISTS payments (
    id TEXT PRIMARY KEY,
    state TEXT NOT NULL CHECK (state IN ('asked', 'approved', 'refused', 'recorded', 'cancelled')),
    open_slot INTEGER UNIQUE CHECK (open_slot = 1),
    method TEXT NOT NULL,
    amount REAL NOT NULL,
    sale TEXT NOT NULL, -- JSON: the SaleRequest to record
    copy TEXT, -- JSON: the page's copy of the basket
    outcome TEXT, -- approved, refused, timeout, unknown, failed, none
    message TEXT,
    reply TEXT,
    taken BOOLEAN NOT NULL DEFAULT FALSE,
    error TEXT,
    sale_id TEXT,
    verdict_at TIMESTAMP,
    created_at TIMESTAMP NOT NULL,
    updated_at TIMESTAMP NOT NULL
);
)SQL";

// The sale_items(sale_id) index serves both the item list of one sale and the cascade when a sale
// is deleted. In the product index the grouping column comes first, so one product's rows lie
// together with the figures to sum beside them. The day index files '2024-03-05 14:20:00' under
// '2024-03-05', then by full stamp. Its WHERE is required: date('now') depends on the clock, and
// SQLite refuses such a value in an index, so that row could not be indexed. Rows with a NULL
// stamp stay out too. A query can use this index only if its own WHERE implies the same condition.
const char* const kPerformanceIndexSql = R"SQL(
CREATE INDEX IF NOT EXISTS idx_sale_items_sale ON sale_items(sale_id);
CREATE INDEX IF NOT EXISTS idx_sale_items_product ON sale_items(product_id, total_price, quantity);
CREATE INDEX IF NOT EXISTS idx_sales_created_day ON sales(date(created_at), created_at)
    WHERE created_at NOT LIKE 'now';
)SQL";

// On an older file CREATE TABLE IF NOT EXISTS skips the existing sales table, so payment_id is
// absent until the migrations add it, and this statement would fail in the first batch with an
// unknown column. Sales stored without a payment leave payment_id NULL and are not indexed, so
// there may be many of them. A second sale naming the same payment fails at its INSERT in
// write_sale, before items, stock or ledger are touched. Creating the index also fails if the
// table already holds two sales with one payment_id, so a migration that fills the column must
// keep its values distinct.
const char* const kMigratedIndexSql = R"SQL(
CREATE UNIQUE INDEX IF NOT EXISTS idx_sales_payment ON sales(payment_id) WHERE payment_id IS NOT NULL;
)SQL";

}  // namespace tarnik::db
