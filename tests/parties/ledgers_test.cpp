// Customers, suppliers and their running accounts through the command surface.
#include <set>

#include "parties_fixture.h"
#include "util/time.h"

namespace tarnik::test {
namespace {

using util::UtcTime;

// Records payments, debts and sales for customers and suppliers by command name, then checks that
// ledger entries and the stored balance change together or not at all. The helpers build the JSON
// arguments, and balances are read by SQL, past the commands under test. Several tests provoke a
// failure inside or around the transaction of a payment, then look for a transaction left open and
// try another write on the same connection. The others cover list order, resaves, deletes and
// arguments with wrong keys.
class Ledgers : public PartiesStore {
 protected:
  // Answers the id of the saved customer, a new one if id is empty. The branch "default" sent here
  // is stored as "main", which later tests check.
  std::string customer(const std::string& name, double balance = 0, const std::string& id = "") {
    return ok("save_customer", {{"customer",
                                 {{"id", id},
                                  {"branch_id", "default"},
                                  {"kind", "INDIVIDUAL"},
                                  {"name", name},
                                  {"balance", balance},
                                  {"risk_limit", 0}}}})
        .get<std::string>();
  }
  // Leaves out contact name, phone and category. They are optional and come back as null.
  std::string supplier(const std::string& name, double balance = 0, const std::string& id = "") {
    return ok("save_supplier",
              {{"s", {{"id", id}, {"branch_id", "default"}, {"company_name", name}, {"balance", balance}}}})
        .get<std::string>();
  }
  // The id and created_at are deliberately false values: the ledger must show a new ULID and the
  // current time instead. party_key is "customer_id" or "supplier_id", so one helper serves both
  // payment commands.
  static Json entry(const std::string& party_key, const std::string& party, const std::string& kind,
                    double amount) {
    return {{"id", "SENT-ID"},  {party_key, party}, {"user_id", "admin"},        {"kind", kind},
            {"amount", amount}, {"notes", "n"},     {"created_at", "2000-01-01"}};
  }
  // Two decimals keep floating-point noise out of the comparison. The result ends in a newline, as
  // rows() ends a row, hence the "\n" in expected values.
  std::string balance(const std::string& table, const std::string& id) {
    return rows("SELECT printf('%.2f', balance) FROM " + table + " WHERE id = '" + id + "'");
  }
};

TEST_F(Ledgers, a_payment_lowers_the_balance_only_for_the_exact_kind_payment) {
  // From a balance of 250, "PAYMENT" subtracts the amount and any other kind tried here adds it.
  // Lower-case "payment" therefore gives 350, and a payment of -20 gives 250 - (-20) = 270.
  struct Case {
    const char* kind;
    double amount;
    const char* after;
  } cases[] = {{"PAYMENT", 100, "150.00\n"},
               {"DEBT", 100, "350.00\n"},
               {"payment", 100, "350.00\n"},
               {"PAYMENT", -20, "270.00\n"},
               {"SALE", 0, "250.00\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.amount));
    // A new customer for each case, so each starts at 250 with an empty ledger. Two cases produce
    // the same name, which is allowed.
    const std::string id = customer(std::string("Müşteri ") + c.kind, 250);
    // Taken before the command, so that the stored time can be held between this moment and a
    // later reading. Both are compared in whole seconds.
    const UtcTime before = util::utc_now();
    EXPECT_EQ(ok("record_customer_payment", {{"entry", entry("customer_id", id, c.kind, c.amount)}}),
              nullptr);
    EXPECT_EQ(balance("customers", id), c.after);

    const Json ledger = ok("get_customer_ledger", {{"id", id}});
    ASSERT_EQ(ledger.size(), 1u);
    const auto& e = ledger[0];
    EXPECT_TRUE(is_ulid(e["id"].get<std::string>())) << e;
    EXPECT_EQ(e["customer_id"], id);
    EXPECT_EQ(e["kind"], c.kind);
    // The amount is stored as sent, sign included. Only the balance depends on the kind.
    EXPECT_EQ(e["amount"], c.amount);
    const std::string at = e["created_at"].get<std::string>();
    // Without this check a shorter text would make size() - 6 wrap around and substr throw.
    ASSERT_GE(at.size(), 6u);
    EXPECT_EQ(at.substr(at.size() - 6), "+00:00") << at;
    auto parsed = util::parse_utc_time(at);
    ASSERT_TRUE(parsed.has_value()) << at;
    EXPECT_GE(parsed->seconds, before.seconds);
    EXPECT_LE(parsed->seconds, util::utc_now().seconds);
  }
}

TEST_F(Ledgers, a_sequence_of_entries_lists_newest_first_with_the_running_balance) {
  const std::string id = customer("Ayşe", 0);
  // The balance after each step: 0 + 500 = 500, - 200 = 300, + 50.5 = 350.5, - 350.5 = 0.
  const struct {
    const char* kind;
    double amount;
    const char* balance;
  } steps[] = {{"SALE", 500, "500.00\n"},
               {"PAYMENT", 200, "300.00\n"},
               {"DEBT", 50.5, "350.50\n"},
               {"PAYMENT", 350.5, "0.00\n"}};
  for (const auto& s : steps) {
    ASSERT_EQ(ok("record_customer_payment", {{"entry", entry("customer_id", id, s.kind, s.amount)}}),
              nullptr);
    EXPECT_EQ(balance("customers", id), s.balance) << s.kind;
  }
  const Json ledger = ok("get_customer_ledger", {{"id", id}});
  ASSERT_EQ(ledger.size(), 4u);
  // The entries are written in quick succession, so the order must hold even when their times are
  // almost equal.
  EXPECT_EQ(ledger[0]["amount"], 350.5);
  EXPECT_EQ(ledger[1]["kind"], "DEBT");
  EXPECT_EQ(ledger[2]["kind"], "PAYMENT");
  EXPECT_EQ(ledger[3]["kind"], "SALE");
  // A set drops duplicates, so four ids left means that no two entries share one.
  std::set<std::string> ids;
  for (const auto& e : ledger) ids.insert(e["id"].get<std::string>());
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(ok("get_customers")[0]["balance"], 0.0);
}

TEST_F(Ledgers, a_sale_on_account_then_a_collection_and_a_debt_keep_ledger_and_balance_together) {
  const std::string c = customer("Hesaplı Müşteri", 0);
  // The sale item refers to this product, so it must be saved first. Its stock of 100 covers the
  // 12 sold.
  ok("save_product", {{"product",
                       {{"id", "P1"},
                        {"branch_id", "main"},
                        {"barcode", nullptr},
                        {"name", "Çay"},
                        {"category_id", nullptr},
                        {"unit", "adet"},
                        {"purchase_price", 5},
                        {"sale_price", 10},
                        {"tax_rate", 20},
                        {"stock_quantity", 100},
                        {"min_stock_level", 0},
                        {"updated_at", "2025-01-01T00:00:00.000Z"}}}});
  // A sale with the method "CREDIT" puts its total on the customer's account: 12 × 10 = 120. The
  // tax amount of 20 is not added on top.
  const std::string sale = ok("complete_sale", {{"sale",
                                                 {{"branch_id", "main"},
                                                  {"user_id", "admin"},
                                                  {"total_amount", 120},
                                                  {"discount_amount", 0},
                                                  {"payment_method", "CREDIT"},
                                                  {"customer_id", c},
                                                  {"items", Json::array({{{"product_id", "P1"},
                                                                          {"quantity", 12},
                                                                          {"unit_price", 10},
                                                                          {"tax_amount", 20},
                                                                          {"total_price", 120}}})}}}})
                               .get<std::string>();
  EXPECT_EQ(balance("customers", c), "120.00\n");
  ASSERT_EQ(ok("record_customer_payment", {{"entry", entry("customer_id", c, "PAYMENT", 100)}}), nullptr);
  ASSERT_EQ(ok("record_customer_payment", {{"entry", entry("customer_id", c, "DEBT", 30)}}), nullptr);
  // 120 from the sale, - 100 collected, + 30 debt = 50.
  EXPECT_EQ(balance("customers", c), "50.00\n");

  const Json ledger = ok("get_customer_ledger", {{"id", c}});
  ASSERT_EQ(ledger.size(), 3u) << ledger;
  EXPECT_EQ(ledger[0]["kind"], "DEBT");
  EXPECT_EQ(ledger[1]["kind"], "PAYMENT");
  // The sale wrote this entry itself, in the same ledger as the payments. Its note carries the
  // sale id, which ties the two together.
  EXPECT_EQ(ledger[2]["kind"], "SALE");
  EXPECT_EQ(ledger[2]["amount"], 120.0);
  EXPECT_EQ(ledger[2]["notes"], "Satış: " + sale);
  // A customer with a sale stays.
  EXPECT_EQ(fails("delete_customer", {{"id", c}}), "FOREIGN KEY constraint failed");
}

TEST_F(Ledgers, a_poisoned_lock_refuses_every_parties_command_without_running_it) {
  const std::string c = customer("Kilit", 10);
  try {
    // The exception must be thrown while the guard g is alive, since it is the unwinding past a
    // held lock that poisons it. The catch only lets the test go on, and the lock stays poisoned.
    auto g = state->db->lock();
    ASSERT_TRUE(g.ok());
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  // A plain read is refused as well as a write, and so is the calendar command below.
  EXPECT_EQ(fails("get_customers"), kPoisonedLockText);
  EXPECT_EQ(fails("record_customer_payment", {{"entry", entry("customer_id", c, "DEBT", 1)}}),
            kPoisonedLockText);
  EXPECT_EQ(fails("get_upcoming_events", {{"userId", "admin"}}), kPoisonedLockText);
}

TEST_F(Ledgers, a_payment_for_an_unknown_party_changes_nothing_and_the_next_write_works) {
  const std::string c = customer("Ali", 100);
  const std::string s = supplier("Toptancı", 100);
  // The ledger entry refers to a customer that does not exist, so the foreign key stops it.
  EXPECT_EQ(fails("record_customer_payment", {{"entry", entry("customer_id", "NOPE", "PAYMENT", 10)}}),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(fails("record_supplier_payment", {{"entry", entry("supplier_id", "NOPE", "DEBT", 10)}}),
            "FOREIGN KEY constraint failed");
  // A transaction left open would make the next payment fail at its BEGIN.
  EXPECT_FALSE(in_transaction());
  EXPECT_EQ(rows("SELECT COUNT(*) FROM customer_ledger"), "0\n");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM supplier_ledger"), "0\n");
  // The balances of the parties that do exist must be untouched too, not just the ledgers.
  EXPECT_EQ(balance("customers", c), "100.00\n");
  EXPECT_EQ(balance("suppliers", s), "100.00\n");

  // Shows that the connection still takes writes after both failures: 100 - 10 = 90 and 100 - 40 =
  // 60.
  EXPECT_EQ(ok("record_customer_payment", {{"entry", entry("customer_id", c, "PAYMENT", 10)}}), nullptr);
  EXPECT_EQ(ok("record_supplier_payment", {{"entry", entry("supplier_id", s, "PAYMENT", 40)}}), nullptr);
  EXPECT_EQ(balance("customers", c), "90.00\n");
  EXPECT_EQ(balance("suppliers", s), "60.00\n");
}

TEST_F(Ledgers, a_failed_commit_is_rolled_back_so_the_connection_takes_the_next_write) {
  const std::string c = customer("Veli", 100);
  // With deferred foreign keys the bad reference is only found at COMMIT, which then fails and
  // leaves the transaction open unless it is rolled back.
  exec("PRAGMA defer_foreign_keys = ON");
  // The error text is the same as for a reference refused at once, so the caller cannot tell that
  // the commit was what failed.
  EXPECT_EQ(fails("record_customer_payment", {{"entry", entry("customer_id", "NOPE", "DEBT", 10)}}),
            "FOREIGN KEY constraint failed");
  // This is what the rollback has to achieve. The successful payments further down depend on it.
  EXPECT_FALSE(in_transaction());
  EXPECT_EQ(rows("SELECT COUNT(*) FROM customer_ledger"), "0\n");

  exec("PRAGMA defer_foreign_keys = ON");
  const std::string s = supplier("Depo", 0);
  EXPECT_EQ(fails("record_supplier_payment", {{"entry", entry("supplier_id", "NOPE", "DEBT", 10)}}),
            "FOREIGN KEY constraint failed");
  EXPECT_FALSE(in_transaction());

  EXPECT_EQ(ok("record_customer_payment", {{"entry", entry("customer_id", c, "DEBT", 10)}}), nullptr);
  EXPECT_EQ(ok("record_supplier_payment", {{"entry", entry("supplier_id", s, "DEBT", 41)}}), nullptr);
  EXPECT_EQ(balance("customers", c), "110.00\n");
  EXPECT_EQ(balance("suppliers", s), "41.00\n");
  // Just the one good entry: the refused one was not carried into a later commit.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM customer_ledger"), "1\n");
}

TEST_F(Ledgers, a_transaction_left_open_elsewhere_refuses_the_payment_without_touching_it) {
  const std::string c = customer("Can", 5);
  exec("BEGIN");
  // SQLite does not nest transactions, so the command's own BEGIN fails and nothing has been
  // written yet.
  EXPECT_EQ(fails("record_customer_payment", {{"entry", entry("customer_id", c, "DEBT", 1)}}),
            "cannot start a transaction within a transaction");
  // The open transaction belongs to someone else, so the failing command must not roll it back.
  // The test ends it itself.
  EXPECT_TRUE(in_transaction());
  exec("ROLLBACK");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM customer_ledger"), "0\n");
}

TEST_F(Ledgers, entries_and_parties_are_refused_before_any_write_when_a_key_is_wrong) {
  const std::string c = customer("Deniz", 7);
  Json e = entry("customer_id", c, "DEBT", 1);
  // The kind is sent under the wrong key "type". The unknown key does not stand in for the missing
  // one.
  e.erase("kind");
  e["type"] = "DEBT";
  EXPECT_EQ(fails("record_customer_payment", {{"entry", e}}),
            "invalid args `entry` for command `record_customer_payment`: missing field `kind`");
  // created_at must be present even though the value sent is not what the customer ledger keeps.
  // The supplier "x" does not exist, yet the missing field is what is reported, so arguments are
  // read before the database is asked.
  Json no_stamp = entry("supplier_id", "x", "DEBT", 1);
  no_stamp.erase("created_at");
  EXPECT_EQ(fails("record_supplier_payment", {{"entry", no_stamp}}),
            "invalid args `entry` for command `record_supplier_payment`: missing field `created_at`");
  // This command takes supplierId, whereas get_customer_ledger takes id.
  EXPECT_EQ(
      fails("get_supplier_ledger", {{"id", "x"}}),
      "invalid args `supplierId` for command `get_supplier_ledger`: command get_supplier_ledger missing "
      "required key supplierId");
  // tax_id, phone and email may be left out, as the customer helper does, but risk_limit may not.
  EXPECT_EQ(fails("save_customer",
                  {{"customer",
                    {{"id", ""}, {"branch_id", "main"}, {"kind", "X"}, {"name", "A"}, {"balance", 0}}}}),
            "invalid args `customer` for command `save_customer`: missing field `risk_limit`");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM customer_ledger"), "0\n");
  // The one row is the customer saved at the start of this test.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM customers"), "1\n");
}

TEST_F(Ledgers, customers_list_by_name_in_byte_order_with_their_fields) {
  EXPECT_EQ(text_of("get_customers"), "[]");
  // An unknown customer has an empty ledger, which is not an error.
  EXPECT_EQ(text_of("get_customer_ledger", {{"id", "X"}}), "[]");
  for (const char* n : {"ali", "Zeynep", "Çınar", "Ahmet"}) customer(n);
  std::vector<std::string> names;
  for (const auto& c : ok("get_customers")) names.push_back(c["name"].get<std::string>());
  // Names are compared by bytes, not by Turkish alphabet. Capitals come before small letters, so
  // "ali" follows "Zeynep", and "Ç" starts with a byte above ASCII in UTF-8, so "Çınar" comes
  // last.
  EXPECT_EQ(names, (std::vector<std::string>{"Ahmet", "Zeynep", "ali", "Çınar"}));

  const std::string id = ok("save_customer", {{"customer",
                                               {{"id", "C1"},
                                                {"branch_id", ""},
                                                {"kind", "CORPORATE"},
                                                {"name", "Firma"},
                                                {"tax_id", "123"},
                                                {"phone", nullptr},
                                                {"balance", 1500},
                                                {"risk_limit", 2000.5}}}})
                             .get<std::string>();
  EXPECT_EQ(id, "C1");
  // An empty branch_id is stored as "main", like "default" in the helper. The JSON field kind is
  // the column type in the table.
  EXPECT_EQ(rows("SELECT branch_id, type FROM customers WHERE id = 'C1'"), "main|CORPORATE\n");
  // Searches for a part of the answer because the four other customers are listed too. The whole
  // number 1500 comes back as 1500.0, and the email that was not sent is null just like the phone
  // sent as null.
  EXPECT_EQ(text_of("get_customers")
                    .find(R"({"id":"C1","branch_id":"main","kind":"CORPORATE","name":"Firma",)"
                          R"("tax_id":"123","phone":null,"email":null,"balance":1500.0,)"
                          R"("risk_limit":2000.5})") != std::string::npos,
            true)
      << text_of("get_customers");
}

TEST_F(Ledgers, a_new_customer_gets_a_ulid_and_a_resave_keeps_its_ledger) {
  const std::string id = customer("Ece", 0);
  EXPECT_TRUE(is_ulid(id)) << id;
  EXPECT_EQ(rows("SELECT branch_id FROM customers"), "main\n");
  ASSERT_EQ(ok("record_customer_payment", {{"entry", entry("customer_id", id, "DEBT", 30)}}), nullptr);
  // The balance is part of what a save sends, so the current 30 is passed along instead of the
  // helper's default of 0.
  EXPECT_EQ(customer("Ece Yılmaz", 30, id), id);
  EXPECT_EQ(rows("SELECT name, printf('%.2f', balance) FROM customers"), "Ece Yılmaz|30.00\n");
  // The ledger refers to the customer by id, so the entry must still be found after the resave.
  EXPECT_EQ(ok("get_customer_ledger", {{"id", id}}).size(), 1u);
}

TEST_F(Ledgers, a_party_with_history_cannot_be_deleted_and_an_unknown_one_deletes_silently) {
  const std::string c = customer("Eski", 0);
  const std::string s = supplier("Eski Tedarik", 0);
  // Has no ledger entry, so nothing refers to it and its delete must succeed.
  const std::string free_c = customer("Yeni", 0);
  ASSERT_EQ(ok("record_customer_payment", {{"entry", entry("customer_id", c, "DEBT", 1)}}), nullptr);
  ASSERT_EQ(ok("record_supplier_payment", {{"entry", entry("supplier_id", s, "DEBT", 1)}}), nullptr);
  EXPECT_EQ(fails("delete_customer", {{"id", c}}), "FOREIGN KEY constraint failed");
  EXPECT_EQ(fails("delete_supplier", {{"id", s}}), "FOREIGN KEY constraint failed");
  // An unknown id gives the same null as a real delete, so the answer does not tell whether a row
  // was removed.
  EXPECT_EQ(ok("delete_customer", {{"id", "nobody"}}), nullptr);
  EXPECT_EQ(ok("delete_supplier", {{"id", "nobody"}}), nullptr);
  EXPECT_EQ(ok("delete_customer", {{"id", free_c}}), nullptr);
  // The customer and the supplier with history are still there after their refused deletes.
  EXPECT_EQ(ok("get_customers").size(), 1u);
  EXPECT_EQ(ok("get_suppliers").size(), 1u);
}

TEST_F(Ledgers, suppliers_come_in_storage_order_and_an_edited_one_moves_last) {
  EXPECT_EQ(text_of("get_suppliers"), "[]");
  const std::string a = supplier("A Gıda", 100);
  const std::string b = supplier("B Temizlik", 0);
  // The resave answers the same id but puts the supplier behind b, so the list is expected as b,
  // a.
  EXPECT_EQ(supplier("A Gıda Ltd", 100, a), a);
  const Json list = ok("get_suppliers");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], b);
  EXPECT_EQ(list[1]["id"], a);
  // The text ends in "}]", so finding it also proves that the edited supplier closes the array.
  // The fields that were not sent are null, and "default" has become "main".
  const std::string edited =
      R"({"id":")" + a +
      R"(","branch_id":"main","company_name":"A Gıda Ltd","contact_name":null,"phone":null,)"
      R"("balance":100.0,"category":null}])";
  EXPECT_NE(text_of("get_suppliers").find(edited), std::string::npos) << text_of("get_suppliers");
  EXPECT_EQ(text_of("get_supplier_ledger", {{"supplierId", a}}), "[]");
}

}  // namespace
}  // namespace tarnik::test
