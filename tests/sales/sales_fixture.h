// The sales and stock tests' store: the shared store fixture plus rows written by hand.
#pragma once

#include <string>

#include "support/store.h"

namespace tarnik::test {

class SalesStore : public StoreTest {
 protected:
  // A product row written by hand: id, barcode (or NULL), name, stock, sale price.
  void product(const std::string& id, const std::string& barcode, const std::string& name, double stock = 0,
               double price = 1, int active = 1, double min_stock = 0) {
    exec(
        "INSERT INTO products (id, barcode, name, sale_price, stock_quantity, is_active, min_stock_level) "
        "VALUES ('" +
        id + "', " + (barcode.empty() ? std::string("NULL") : "'" + barcode + "'") + ", '" + name + "', " +
        std::to_string(price) + ", " + std::to_string(stock) + ", " + std::to_string(active) + ", " +
        std::to_string(min_stock) + ")");
  }
  void customer(const std::string& id, const std::string& name, double balance = 0,
                const std::string& phone = "") {
    exec("INSERT INTO customers (id, branch_id, name, phone, balance) VALUES ('" + id + "', 'main', '" +
         name + "', " + (phone.empty() ? std::string("NULL") : "'" + phone + "'") + ", " +
         std::to_string(balance) + ")");
  }
  void supplier(const std::string& id, double balance = 0) {
    exec("INSERT INTO suppliers (id, branch_id, company_name, balance) VALUES ('" + id +
         "', 'main', 'Tedarik " + id + "', " + std::to_string(balance) + ")");
  }
};

}  // namespace tarnik::test
