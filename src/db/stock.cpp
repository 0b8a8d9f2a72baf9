// Warehouses, goods receipt and stock transfers.
//
// Stock is one quantity per product row. Only the goods receipt ('IN', 'PURCHASE') and the
// sale ('OUT', 'SALE', db/sales.cpp) write movements; a transfer records its own row and moves
// no quantity. The goods receipt is one transaction: every stock rise, purchase price, movement,
// the supplier's DEBT entry and balance rise are stored together or not at all.
#include "db/database.h"
#include "db/sqlite.h"
#include "db/write_txn.h"
#include "util/ascii.h"
#include "util/time.h"
#include "util/ulid.h"

namespace tarnik::db {

Result<std::vector<Warehouse>> Database::get_warehouses() {
  return query<Warehouse>(conn_, "SELECT id, branch_id, name, location FROM warehouses");
}

Result<std::string> Database::save_warehouse(const Warehouse& w) {
  std::string id = w.id;
  if (id.empty()) {
    // Warehouses are the one kind of row whose new ids are written in lower case.
    id = util::new_ulid();
    id = util::ascii_lower(id);
  }
  TARNIK_TRY(run(conn_,
                 "INSERT OR REPLACE INTO warehouses (id, branch_id, name, location) VALUES (?, ?, ?, ?)", id,
                 w.branch_id, w.name, w.location));
  return id;
}

Status Database::delete_warehouse(const std::string& id) {
  return run(conn_, "DELETE FROM warehouses WHERE id = ?", id);
}

Status Database::transfer_stock(const StockTransfer& t) {
  return run(conn_,
             "INSERT INTO stock_transfers (id, from_branch_id, to_branch_id, user_id, product_id, quantity, "
             "status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
             util::new_ulid(), t.from_branch_id, t.to_branch_id, t.user_id, t.product_id, t.quantity,
             t.status, util::utc_stamp());
}

Status Database::process_inventory_in(const InventoryInRequest& req) {
  WriteTxn txn(conn_);
  TARNIK_TRY(txn.begin());
  const std::string ts = util::utc_stamp();
  double total = 0;
  const std::string branch = resolve_branch_id(req.branch_id);
  {
    // Prepared once, reset for each item; finalised before the transaction ends.
    TARNIK_TRY_ASSIGN(
        auto raise,
        Stmt::prepare(
            conn_,
            "UPDATE products SET stock_quantity = stock_quantity + ?, purchase_price = ? WHERE id = ?"));
    TARNIK_TRY_ASSIGN(
        auto movement,
        Stmt::prepare(conn_,
                      "INSERT INTO stock_transactions (id, branch_id, user_id, product_id, type, "
                      "quantity, reason) VALUES (?, ?, ?, ?, 'IN', ?, 'PURCHASE')"));
    for (const auto& item : req.items) {
      total += item.quantity * item.purchase_price;
      (void)raise.reset();
      TARNIK_TRY(raise.bind_all(item.quantity, item.purchase_price, item.product_id));
      TARNIK_TRY(raise.exec());
      (void)movement.reset();
      TARNIK_TRY(movement.bind_all(util::new_ulid(), branch, req.user_id, item.product_id, item.quantity));
      TARNIK_TRY(movement.exec());
    }
  }
  TARNIK_TRY(run(conn_,
                 "INSERT INTO supplier_ledger (id, supplier_id, user_id, type, amount, notes, created_at) "
                 "VALUES (?, ?, ?, 'DEBT', ?, ?, ?)",
                 util::new_ulid(), req.supplier_id, req.user_id, total,
                 "Mal Alımı (" + std::to_string(req.items.size()) + " kalem)", ts));
  TARNIK_TRY(run(conn_, "UPDATE suppliers SET balance = balance + ? WHERE id = ?", total, req.supplier_id));
  return txn.commit();
}

}  // namespace tarnik::db
