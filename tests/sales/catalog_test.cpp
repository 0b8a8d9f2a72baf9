// The product catalogue and the categories, through the dispatcher on a real store file.
#include "sales_fixture.h"

namespace tarnik::test {
namespace {

// Each test sends commands by name, then checks both the answer and, through direct SQL, what the
// store holds afterwards. Payloads for save_product start from product_json, and a test changes a
// field or two of it to reach one rule at a time; product() sets up rows where saving is not the
// subject. In rows() output columns are joined by "|", each row ends in a newline and NULL reads
// "<null>". Steps within a test build on the rows left by earlier ones, so their order matters.
Json product_json(const std::string& id, const std::string& name, Json barcode = nullptr) {
  return {{"id", id},
          {"branch_id", "default"},
          {"barcode", std::move(barcode)},
          {"name", name},
          {"category_id", ""},
          {"unit", "adet"},
          {"purchase_price", 5},
          {"sale_price", 7.5},
          {"tax_rate", 20},
          {"stock_quantity", 3},
          {"min_stock_level", 1},
          {"is_favorite", true},
          {"is_active", true},
          {"synced", true},
          {"updated_at", "1999-01-01T00:00:00Z"},
          {"tare_weight", 0.25}};
}

using Catalog = SalesStore;

// The payload carries values the store must not take over: the empty id becomes a ULID, branch
// "default" and the empty category become NULL, synced true becomes 0, and the 1999 updated_at is
// replaced by a stamp later than 2020.
TEST_F(Catalog, a_saved_product_is_stored_as_the_catalogue_expects_and_answered_with_all_sixteen_keys) {
  const std::string id = ok("save_product", {{"product", product_json("", "Çay", "869")}}).get<std::string>();
  EXPECT_TRUE(is_ulid(id)) << id;
  EXPECT_EQ(
      rows("SELECT branch_id, barcode, category_id, synced, updated_at > '2020', tare_weight FROM products "
           "WHERE id = '" +
           id + "'"),
      "<null>|869|<null>|0|1|0.25\n");
  Json listed = ok("get_products");
  ASSERT_EQ(listed.size(), 1u);
  // The save sets this stamp itself, so it is read back and spliced into the expected text. That
  // comparison also pins the key order and the number forms: the price sent as 5 comes back as
  // 5.0, while tax_rate stays 20.
  const std::string updated = listed[0]["updated_at"].get<std::string>();
  EXPECT_EQ(
      dump_json(ordered("get_products")[0]),
      R"({"id":")" + id +
          R"(","branch_id":null,"barcode":"869","name":"Çay","category_id":null,"unit":"adet",)"
          R"("purchase_price":5.0,"sale_price":7.5,"tax_rate":20,"stock_quantity":3.0,"min_stock_level":1.0,)"
          R"("is_favorite":true,"is_active":true,"synced":false,"updated_at":")" +
          updated + R"(","tare_weight":0.25})");
  // The answer's own text, not only its value.
  EXPECT_EQ(text_of("get_products"), "[" + dump_json(ordered("get_products")[0]) + "]");

  // A second save of the same record keeps the tare; a record without it stores 0.
  ok("save_product", {{"product", listed[0]}});
  EXPECT_EQ(scalar("SELECT tare_weight FROM products"), "0.25");
  Json no_tare = listed[0];
  no_tare.erase("tare_weight");
  no_tare.erase("is_favorite");
  ok("save_product", {{"product", no_tare}});
  // The count of 1 shows that saving a known id updates its row instead of adding another. A
  // missing is_favorite is stored as 0, even though the row held 1 before.
  EXPECT_EQ(rows("SELECT COUNT(*), tare_weight, is_favorite FROM products"), "1|0|0\n");

  // A new id that is not empty is kept; a branch or category that names no row is refused.
  EXPECT_EQ(ok("save_product", {{"product", product_json("P-7", "Kahve")}}), "P-7");
  // Each payload has one bad reference. The category is emptied again before the branch is
  // spoiled, so the second refusal can only come from the branch. The final count of 2 is the
  // first product and P-7.
  Json bad = product_json("P-8", "Süt");
  bad["category_id"] = "nope";
  EXPECT_EQ(run("save_product", {{"product", bad}}).error(), "FOREIGN KEY constraint failed");
  bad["category_id"] = "";
  bad["branch_id"] = "nowhere";
  EXPECT_EQ(run("save_product", {{"product", bad}}).error(), "FOREIGN KEY constraint failed");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM products"), "2");
}

// INSERT OR REPLACE would have deleted the other product holding the barcode.
TEST_F(Catalog, a_barcode_another_product_holds_is_refused_and_empty_barcodes_never_collide) {
  // An empty barcode is stored as NULL, and a UNIQUE column in SQLite accepts many NULLs. Stored
  // as empty text, the second save would clash with the first.
  ok("save_product", {{"product", product_json("A", "Ayran", "")}});
  ok("save_product", {{"product", product_json("B", "Boza", "")}});
  EXPECT_EQ(rows("SELECT id, barcode FROM products ORDER BY id"), "A|<null>\nB|<null>\n");
  EXPECT_EQ(ok("search_product", {{"barcode", ""}}), nullptr);

  ok("save_product", {{"product", product_json("A", "Ayran", "111")}});
  // B already exists and C is new, so both the update and the insert meet the constraint.
  // Afterwards B still has its old name and A its barcode: a refused save changes nothing.
  Answer clash = run("save_product", {{"product", product_json("B", "Boza yeni", "111")}});
  EXPECT_EQ(clash.error(), "UNIQUE constraint failed: products.barcode");
  clash = run("save_product", {{"product", product_json("C", "Cips", "111")}});
  EXPECT_EQ(clash.error(), "UNIQUE constraint failed: products.barcode");
  EXPECT_EQ(rows("SELECT id, barcode, name FROM products ORDER BY id"), "A|111|Ayran\nB|<null>|Boza\n");
}

TEST_F(Catalog, barcode_lookup_is_exact_and_sees_only_active_products) {
  product("A", "8690001", "Ayran", 5, 12);
  product("Z", "8690009", "Zeytin", 1, 90, /*active=*/0);
  EXPECT_EQ(ok("search_product", {{"barcode", "8690001"}})["id"], "A");
  // Neither a trailing space nor a shared prefix matches: "869000" begins both barcodes and still
  // finds nothing.
  EXPECT_EQ(ok("search_product", {{"barcode", "8690001 "}}), nullptr);
  EXPECT_EQ(ok("search_product", {{"barcode", "869000"}}), nullptr);
  EXPECT_EQ(ok("search_product", {{"barcode", "8690009"}}), nullptr);
  // Deleting only clears is_active. The row stays in the table but the lookup no longer finds it.
  ok("delete_product", {{"id", "A"}});
  EXPECT_EQ(ok("search_product", {{"barcode", "8690001"}}), nullptr);
  EXPECT_EQ(scalar("SELECT is_active FROM products WHERE id = 'A'"), "0");
  EXPECT_EQ(run("search_product").error(),
            invalid_args("barcode", "search_product", "command search_product missing required key barcode"));
}

TEST_F(Catalog, the_list_holds_active_products_by_byte_order_of_their_names) {
  EXPECT_EQ(ok("get_products"), Json::array());
  product("1", "", "armut");
  product("2", "", "Zeytin");
  product("3", "", "Çilek");
  product("4", "", "Elma", 0, 1, /*active=*/0);
  std::string names;
  for (const auto& p : ok("get_products")) names += p["name"].get<std::string>() + ",";
  // In UTF-8 "Z" is 0x5A, "a" is 0x61 and "Ç" starts with 0xC3, hence this order; a Turkish
  // collation would give another. Elma is inactive and left out.
  EXPECT_EQ(names, "Zeytin,armut,Çilek,");

  exec("UPDATE products SET unit = NULL WHERE id = '1'");
  // One unreadable row fails the whole list instead of being skipped. The index counts from 0: id,
  // branch_id, barcode, name, category_id, unit.
  EXPECT_EQ(run("get_products").error(), "Invalid column type Null at index: 5, name: unit");
}

// Despite its name, toggle_favorite stores the flag it is given, so sending true twice leaves 1.
// Stock may go below zero, and an unknown id is answered with null, not an error.
TEST_F(Catalog, favourite_and_stock_are_set_as_given_without_a_movement) {
  product("A", "", "Ayran", 5);
  ok("toggle_favorite", {{"id", "A"}, {"isFavorite", true}});
  ok("toggle_favorite", {{"id", "A"}, {"isFavorite", true}});
  EXPECT_EQ(scalar("SELECT is_favorite FROM products"), "1");
  EXPECT_EQ(ok("update_product_stock", {{"id", "A"}, {"newStock", -2}}), nullptr);
  EXPECT_EQ(scalar("SELECT stock_quantity FROM products"), "-2");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_transactions"), "0");
  EXPECT_EQ(ok("update_product_stock", {{"id", "nope"}, {"newStock", 1}}), nullptr);

  EXPECT_EQ(run("toggle_favorite", {{"id", "A"}, {"isFavorite", 1}}).error(),
            invalid_args("isFavorite", "toggle_favorite", "invalid type: integer `1`, expected a boolean"));
  EXPECT_EQ(run("update_product_stock", {{"id", "A"}, {"newStock", "12"}}).error(),
            invalid_args("newStock", "update_product_stock", "invalid type: string \"12\", expected f64"));
}

TEST_F(Catalog, categories_are_saved_listed_and_removed_with_their_products_kept) {
  // Emptying the table first lets the list sizes below count only this test's categories.
  exec("DELETE FROM product_categories");
  std::vector<std::string> ids;
  for (const char* name : {"İçecek", "Unlu", "Süt"}) {
    ids.push_back(ok("save_category", {{"category", {{"id", ""}, {"name", name}, {"icon", nullptr}}}})
                      .get<std::string>());
    EXPECT_TRUE(is_ulid(ids.back()));
  }
  // An edited category comes last in the list.
  EXPECT_EQ(ok("save_category",
               {{"category", {{"id", ids[0]}, {"name", "İçecekler"}, {"color", "text-blue-500"}}}}),
            ids[0]);
  OJson listed = ordered("get_categories");
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(dump_json(listed[2]),
            R"({"id":")" + ids[0] + R"(","name":"İçecekler","icon":null,"color":"text-blue-500"})");

  exec("INSERT INTO products (id, name, sale_price, category_id, is_active) VALUES ('A', 'Ayran', 1, '" +
       ids[0] + "', 1), ('B', 'Boza', 1, '" + ids[0] + "', 0), ('C', 'Cips', 1, '" + ids[1] + "', 1)");
  // Replacing a category that products point to keeps them pointing to it.
  EXPECT_EQ(ok("save_category", {{"category", {{"id", ids[1]}, {"name", "Unlu Mamul"}}}}), ids[1]);
  EXPECT_EQ(scalar("SELECT category_id FROM products WHERE id = 'C'"), ids[1]);
  EXPECT_EQ(ok("delete_category", {{"id", ids[0]}}), nullptr);
  // Removing the category clears it from the inactive B as well as from A; C belongs to another
  // category and keeps it.
  EXPECT_EQ(rows("SELECT id, category_id IS NULL FROM products ORDER BY id"), "A|1\nB|1\nC|0\n");
  EXPECT_EQ(ok("get_categories").size(), 2u);
  EXPECT_EQ(ok("delete_category", {{"id", "nope"}}), nullptr);
}

// The trigger makes the category's DELETE fail, so a product still pointing to K shows that no
// unassignment was kept. A TEMP trigger exists only on the connection that created it, so this
// relies on exec() and the command sharing one.
TEST_F(Catalog, a_category_removal_that_fails_keeps_its_products_assigned) {
  const std::string cat =
      ok("save_category", {{"category", {{"id", "K"}, {"name", "Kuruyemiş"}}}}).get<std::string>();
  product("A", "", "Fıstık");
  exec("UPDATE products SET category_id = 'K'");
  exec(
      "CREATE TEMP TRIGGER keep BEFORE DELETE ON product_categories BEGIN SELECT RAISE(ABORT, 'silinemez'); "
      "END");
  EXPECT_EQ(run("delete_category", {{"id", cat}}).error(), "silinemez");
  EXPECT_EQ(scalar("SELECT category_id FROM products"), "K");
  // A transaction left open here would make the next BEGIN on this connection fail.
  EXPECT_FALSE(in_transaction());
  EXPECT_EQ(run("delete_category").error(),
            invalid_args("id", "delete_category", "command delete_category missing required key id"));
}

}  // namespace
}  // namespace tarnik::test
