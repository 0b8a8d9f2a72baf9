// The JSON forms of the records: decoding failures, defaults, encoding and round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "db/records.h"
#include "db/row_reader.h"
#include "store_fixture.h"

namespace tarnik::test {
namespace {

using namespace tarnik::db;

// Folds a decoding result into one string, "ok" or the error text, so success and failure are
// compared the same way. Every instantiation has the same signature whatever record R is, which
// lets one table hold cases for different record types as plain function pointers.
template <class R>
std::string decode_text(const Json& j) {
  auto r = R::from_json(j);
  return r ? "ok" : r.error();
}

// One row of the decoding table. decode points at a decode_text instantiation and so fixes the
// record type; input must be well-formed JSON, because the test parses it before the decoder sees
// it.
struct DecodeCase {
  const char* name;
  std::string (*decode)(const Json&);
  const char* input;
  const char* expected;  // "ok" or the failure text
};

// A product with exactly its nine required keys.
#define PRODUCT_REQUIRED                                                                                         \
  R"("id":"","name":"Ekmek","unit":"Adet","purchase_price":5,"sale_price":10,"tax_rate":18,"stock_quantity":3,)" \
  R"("min_stock_level":1,"updated_at":"")"

// The array rows pin how short lists are judged. With 11 elements the missing places 11 to 13
// (is_favorite, is_active, synced) take their defaults, and the read stops at place 14,
// updated_at, so the text says length 14. With 10 elements min_stock_level at place 10 has no
// default, so it says 10. With 15 only tare_weight is absent and the decode succeeds. An optional
// such as a category's color may be left out of an object but needs its place, at least as null,
// in an array.
const DecodeCase kDecodeCases[] = {
    // whole value of the wrong kind
    {"product null", decode_text<Product>, "null", "invalid type: null, expected struct Product"},
    {"product string", decode_text<Product>, R"("x")",
     R"(invalid type: string "x", expected struct Product)"},
    {"product number", decode_text<Product>, "5", "invalid type: integer `5`, expected struct Product"},
    {"product bool", decode_text<Product>, "true", "invalid type: boolean `true`, expected struct Product"},
    {"sale float", decode_text<SaleRequest>, "2.5",
     "invalid type: floating point `2.5`, expected struct SaleRequest"},
    // object form: missing keys in declaration order, bad values in key byte order
    {"product empty", decode_text<Product>, "{}", "missing field `id`"},
    {"product required only", decode_text<Product>, "{" PRODUCT_REQUIRED "}", "ok"},
    {"product unknown key skipped", decode_text<Product>, R"({"cost_price":{"a":[1]},)" PRODUCT_REQUIRED "}",
     "ok"},
    {"product no name no updated_at", decode_text<Product>,
     R"({"id":"","unit":"Adet","purchase_price":5,"sale_price":10,"tax_rate":18,"stock_quantity":3,"min_stock_level":1})",
     "missing field `name`"},
    {"product no updated_at", decode_text<Product>,
     R"({"id":"","name":"a","unit":"Adet","purchase_price":5,"sale_price":10,"tax_rate":18,"stock_quantity":3,"min_stock_level":1})",
     "missing field `updated_at`"},
    {"product name 5 without id", decode_text<Product>, R"({"name":5})",
     "invalid type: integer `5`, expected a string"},
    {"product id 5", decode_text<Product>, R"({"id":5})", "invalid type: integer `5`, expected a string"},
    {"product key case counts", decode_text<Product>,
     R"({"id":"","name":"a","unit":"Adet","purchase_price":5,"Sale_Price":10,"tax_rate":18,"stock_quantity":3,"min_stock_level":1,"updated_at":""})",
     "missing field `sale_price`"},
    {"bad value before missing key, first in byte order", decode_text<Product>,
     R"({"sale_price":"x","is_favorite":1})", "invalid type: integer `1`, expected a boolean"},
    {"tax_rate fraction", decode_text<Product>, R"({"tax_rate":8.5})",
     "invalid type: floating point `8.5`, expected i32"},
    {"tax_rate whole float", decode_text<Product>, R"({"tax_rate":18.0})",
     "invalid type: floating point `18.0`, expected i32"},
    {"tax_rate exponent", decode_text<Product>, R"({"tax_rate":1e2})",
     "invalid type: floating point `100.0`, expected i32"},
    {"tax_rate too large", decode_text<Product>, R"({"tax_rate":2147483648})",
     "invalid value: integer `2147483648`, expected i32"},
    {"tax_rate far too large", decode_text<Product>, R"({"tax_rate":3000000000})",
     "invalid value: integer `3000000000`, expected i32"},
    {"tax_rate too small", decode_text<Product>, R"({"tax_rate":-2147483649})",
     "invalid value: integer `-2147483649`, expected i32"},
    {"tax_rate string", decode_text<Product>, R"({"tax_rate":"18"})",
     R"(invalid type: string "18", expected i32)"},
    {"tax_rate negative", decode_text<Product>, R"({"tax_rate":-5,)" PRODUCT_REQUIRED "}", "ok"},
    {"price string", decode_text<Product>, R"({"sale_price":"20"})",
     R"(invalid type: string "20", expected f64)"},
    {"string escaped in the text", decode_text<Product>, R"({"sale_price":"a\"b\\c"})",
     R"(invalid type: string "a\"b\\c", expected f64)"},
    {"is_active null", decode_text<Product>, R"({"is_active":null})",
     "invalid type: null, expected a boolean"},
    {"is_favorite 1", decode_text<Product>, R"({"is_favorite":1})",
     "invalid type: integer `1`, expected a boolean"},
    {"tare_weight null", decode_text<Product>, R"({"tare_weight":null})", "invalid type: null, expected f64"},
    {"barcode number", decode_text<Product>, R"({"barcode":7})",
     "invalid type: integer `7`, expected a string"},
    // array form
    {"product 16 elements", decode_text<Product>,
     R"(["","b",null,"n",null,"Adet",1,2,18,3,4,true,true,false,"t",0.5])", "ok"},
    {"product 15 elements", decode_text<Product>,
     R"(["",null,null,"n",null,"Adet",1,2,18,3,4,true,true,false,"t"])", "ok"},
    {"product 14 elements", decode_text<Product>,
     R"(["",null,null,"n",null,"Adet",1,2,18,3,4,true,true,false])",
     "invalid length 14, expected struct Product with 16 elements"},
    {"product 11 elements", decode_text<Product>, R"(["",null,null,"n",null,"Adet",1,2,18,3,4])",
     "invalid length 14, expected struct Product with 16 elements"},
    {"product 10 elements", decode_text<Product>, R"(["",null,null,"n",null,"Adet",1,2,18,3])",
     "invalid length 10, expected struct Product with 16 elements"},
    {"product 17 elements", decode_text<Product>,
     R"(["",null,null,"n",null,"Adet",1,2,18,3,4,true,true,false,"t",0,1])",
     "invalid length 17, expected fewer elements in array"},
    {"product empty array", decode_text<Product>, "[]",
     "invalid length 0, expected struct Product with 16 elements"},
    {"array element of the wrong kind", decode_text<Product>, R"(["",null,null,"n",null,"Adet",1,2,"18"])",
     R"(invalid type: string "18", expected i32)"},
    {"category optional element left out", decode_text<ProductCategory>, R"(["","GIDA",null])",
     "invalid length 3, expected struct ProductCategory with 4 elements"},
    {"category with description", decode_text<ProductCategory>, R"({"id":"","name":"x","description":"d"})",
     "ok"},
    // sales and their items
    {"sale empty", decode_text<SaleRequest>, "{}", "missing field `branch_id`"},
    {"sale item empty", decode_text<SaleItemRequest>, "{}", "missing field `product_id`"},
    {"sale items null", decode_text<SaleRequest>, R"({"items":null})",
     "invalid type: null, expected a sequence"},
    {"sale items object", decode_text<SaleRequest>, R"({"items":{}})",
     "invalid type: map, expected a sequence"},
    {"sale item a string", decode_text<SaleRequest>, R"({"items":["x"]})",
     R"(invalid type: string "x", expected struct SaleItemRequest)"},
    {"second item lacks quantity", decode_text<SaleRequest>,
     R"({"branch_id":"b","user_id":"u","total_amount":1,"discount_amount":0,"payment_method":"CASH","items":[)"
     R"({"product_id":"p","quantity":1,"unit_price":1,"tax_amount":0,"total_price":1},)"
     R"({"product_id":"p","unit_price":1,"tax_amount":0,"total_price":1}]})",
     "missing field `quantity`"},
    {"item error before later bad key", decode_text<SaleRequest>, R"({"user_id":5,"items":[{}]})",
     "missing field `product_id`"},
    {"bad total before missing user", decode_text<SaleRequest>, R"({"branch_id":"b","total_amount":"x"})",
     R"(invalid type: string "x", expected f64)"},
    {"sale without discount", decode_text<SaleRequest>,
     R"({"branch_id":"b","user_id":"u","total_amount":1,"payment_method":"CASH","items":[]})",
     "missing field `discount_amount`"},
    {"sale without customer, empty items", decode_text<SaleRequest>,
     R"({"branch_id":"b","user_id":"u","total_amount":1,"discount_amount":0,"payment_method":"CASH","items":[]})",
     "ok"},
    {"sale array of 6", decode_text<SaleRequest>, R"(["b","u",1,0,"CASH",null])",
     "invalid length 6, expected struct SaleRequest with 7 elements"},
    {"sale array with array items", decode_text<SaleRequest>, R"(["b","u",1,0,"CASH",null,[["p",1,1,0,1]]])",
     "ok"},
    {"order slip item lacks id", decode_text<SaleItem>,
     R"({"product_id":"p","product_name":"n","quantity":1,"unit_price":1,"tax_amount":0,"total_price":1})",
     "missing field `id`"},
    // stock
    {"transfer empty", decode_text<StockTransfer>, "{}", "missing field `id`"},
    {"transfer without created_at", decode_text<StockTransfer>,
     R"({"id":"","from_branch_id":"a","to_branch_id":"b","user_id":"u","product_id":"p","quantity":2,"status":"COMPLETED"})",
     "missing field `created_at`"},
    {"warehouse array of 4", decode_text<Warehouse>, R"(["","main","Depo",null])", "ok"},
    {"warehouse array of 3", decode_text<Warehouse>, R"(["","main","Depo"])",
     "invalid length 3, expected struct Warehouse with 4 elements"},
    {"warehouse array of 5", decode_text<Warehouse>, R"(["","main","Depo",null,1])",
     "invalid length 5, expected fewer elements in array"},
    {"warehouse without branch and name", decode_text<Warehouse>, R"({"id":""})",
     "missing field `branch_id`"},
    {"receipt empty", decode_text<InventoryInRequest>, "{}", "missing field `supplier_id`"},
    {"receipt items object", decode_text<InventoryInRequest>, R"({"items":{}})",
     "invalid type: map, expected a sequence"},
    {"receipt item lacks price", decode_text<InventoryInRequest>,
     R"({"supplier_id":"s","user_id":"u","branch_id":"b","items":[{"product_id":"p","quantity":1}]})",
     "missing field `purchase_price`"},
    {"receipt item empty", decode_text<InventoryInItem>, "{}", "missing field `product_id`"},
    // parties
    {"customer without name and balance", decode_text<Customer>,
     R"({"id":"","branch_id":"b","kind":"INDIVIDUAL","risk_limit":0})", "missing field `name`"},
    {"customer array of 8", decode_text<Customer>, R"(["","b","INDIVIDUAL","n",null,null,null,0])",
     "invalid length 8, expected struct Customer with 9 elements"},
    {"ledger kind under type", decode_text<CustomerLedgerEntry>,
     R"({"id":"","customer_id":"c","user_id":"u","type":"PAYMENT","amount":5,"created_at":""})",
     "missing field `kind`"},
    {"ledger array of 8", decode_text<CustomerLedgerEntry>, R"(["","c","u","PAYMENT",5,null,"",1])",
     "invalid length 8, expected fewer elements in array"},
    {"supplier array with nulls", decode_text<Supplier>, R"(["","b","Firma",null,null,0,null])", "ok"},
    // services, calendar, campaigns
    {"service order without updated_at", decode_text<ServiceOrder>,
     R"({"id":"","branch_id":"b","customer_id":"c","category_id":"k","device_info":"{}","issue_description":"i",)"
     R"("status":"PENDING","estimated_cost":150,"final_cost":0,"created_at":""})",
     "missing field `updated_at`"},
    {"service order cost null", decode_text<ServiceOrder>, R"({"estimated_cost":null})",
     "invalid type: null, expected f64"},
    {"service order array of 11", decode_text<ServiceOrder>, R"(["","b","c","k","{}","i",null,"P",0,0,""])",
     "invalid length 11, expected struct ServiceOrder with 12 elements"},
    {"event without kind", decode_text<CalendarEvent>,
     R"({"id":"","user_id":"u","title":"t","start_time":"s","end_time":"e"})", "missing field `kind`"},
    {"event start null", decode_text<CalendarEvent>, R"({"start_time":null})",
     "invalid type: null, expected a string"},
    {"campaign is_active 1", decode_text<Campaign>, R"({"is_active":1})",
     "invalid type: integer `1`, expected a boolean"},
    {"campaign without is_active", decode_text<Campaign>,
     R"({"id":"","title":"t","kind":"DISCOUNT","value":10,"start_date":"s","end_date":"e","created_at":"x"})",
     "missing field `is_active`"},
    // expenses and personnel
    {"expense description null", decode_text<Expense>, R"({"description":null})",
     "invalid type: null, expected a string"},
    {"expense without description", decode_text<Expense>,
     R"({"id":"","branch_id":"default","category":"Diğer","amount":250,"date":"d"})",
     "missing field `description`"},
    {"expense array of 7", decode_text<Expense>, R"(["","b","c",1,"d","t",0])",
     "invalid length 7, expected fewer elements in array"},
    {"personnel name 5 and salary x", decode_text<Personnel>, R"({"full_name":5,"salary":"x"})",
     "invalid type: integer `5`, expected a string"},
    {"personnel salary x without start", decode_text<Personnel>,
     R"({"id":"","branch_id":"b","full_name":"n","role":"r","salary":"x"})",
     R"(invalid type: string "x", expected f64)"},
    {"payment kind under type", decode_text<PersonnelPayment>,
     R"({"id":"","personnel_id":"p","amount":1,"type":"SALARY","created_at":""})", "missing field `kind`"},
    {"payment array of 5", decode_text<PersonnelPayment>, R"(["","p",1,"SALARY",null])",
     "invalid length 5, expected struct PersonnelPayment with 6 elements"},
    // organisation
    {"user is_active 1", decode_text<User>,
     R"({"id":"","branch_id":"b","role_id":"root","username":"u","full_name":"f","is_active":1})",
     "invalid type: integer `1`, expected a boolean"},
    {"user without is_active", decode_text<User>,
     R"({"id":"","branch_id":"b","role_id":"root","username":"u","full_name":"f"})",
     "missing field `is_active`"},
    {"user array of 7", decode_text<User>, R"(["","b","root","u","f",true,""])",
     "invalid length 7, expected fewer elements in array"},
    {"branch array of 3", decode_text<Branch>, R"(["","default","Şube"])",
     "invalid length 3, expected struct Branch with 5 elements"},
    {"marketplace without is_active", decode_text<MarketplaceConfig>,
     R"({"id":"","platform":"N11","api_key":"k"})", "missing field `is_active`"},
    {"marketplace api_key null", decode_text<MarketplaceConfig>, R"({"api_key":null})",
     "invalid type: null, expected a string"},
    {"marketplace array with null key", decode_text<MarketplaceConfig>,
     R"(["","TRENDYOL",null,null,true,null])", "invalid type: null, expected a string"},
    {"marketplace array of 6", decode_text<MarketplaceConfig>, R"(["","TRENDYOL","k",null,true,null])", "ok"},
};

// Runs the table. The texts are compared whole, so a change in wording, in backticks or in which
// of two errors is reported first counts as a change of behaviour.
TEST(RecordCodec, decoding_gives_the_exact_failure_texts) {
  for (const auto& c : kDecodeCases) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The name and input
    // are printed because the rows share this one line and could not be told apart by its number.
    EXPECT_EQ(c.decode(Json::parse(c.input)), c.expected) << c.name << ": " << c.input;
  }
}

// Covers what "ok" in the table does not show: the values given to fields whose keys were absent.
// The object form leaves out seven keys; the array form can leave out just the trailing
// tare_weight.
TEST(RecordCodec, a_product_with_only_its_required_keys_takes_the_defaults) {
  // The macro is a string literal, so the compiler joins it with the two braces into one JSON
  // text. A row or test that needs an extra key puts it before the macro, followed by its own
  // comma.
  auto p = Product::from_json(Json::parse("{" PRODUCT_REQUIRED "}"));
  ASSERT_TRUE(p.ok()) << p.error();
  // An optional converts to true when it holds a value, even an empty text, so this line asserts
  // that the three absent keys became none and not "".
  EXPECT_FALSE(p->branch_id || p->barcode || p->category_id);
  // An absent is_active decodes to false for a product. Campaign, User and MarketplaceConfig
  // differ: in the table above they refuse an object without that key.
  EXPECT_FALSE(p->is_favorite || p->is_active || p->synced);
  EXPECT_EQ(p->tare_weight, 0.0);
  EXPECT_EQ(p->sale_price, 10.0);  // an integer is converted

  // Fifteen elements, one short of the full record. Place 1 (branch_id) is null and place 2
  // (barcode) is "", so the two kinds of emptiness are decoded side by side.
  auto arr =
      Product::from_json(Json::parse(R"(["",null,"","n",null,"Adet",1,2,18,3,4,true,true,false,"t"])"));
  ASSERT_TRUE(arr.ok()) << arr.error();
  EXPECT_EQ(arr->barcode, std::optional<std::string>(""));  // "" stays a text, not none
  EXPECT_TRUE(arr->is_active);
  EXPECT_EQ(arr->tare_weight, 0.0);
}

// The form is chosen per element and not once for the list: the first item is an object, the
// second the array ["p2",1.5,4], read in the order product_id, quantity, purchase_price.
TEST(RecordCodec, list_elements_may_mix_the_two_forms) {
  auto r = InventoryInRequest::from_json(Json::parse(
      R"({"supplier_id":"s","user_id":"u","branch_id":"b","items":[{"product_id":"p1","quantity":3,"purchase_price":10},["p2",1.5,4]]})"));
  ASSERT_TRUE(r.ok()) << r.error();
  // ASSERT stops the test here if an item was lost, since indexing a shorter vector below would be
  // undefined behaviour.
  ASSERT_EQ(r->items.size(), 2u);
  EXPECT_EQ(r->items[0].product_id, "p1");
  EXPECT_EQ(r->items[1].product_id, "p2");
  EXPECT_EQ(r->items[1].quantity, 1.5);
}

// The repetition is settled by the JSON parser, not by the decoder. Json::parse keeps one member
// per key and the later value replaces the earlier, so from_json sees a single quantity of 7.
// Contrast the next test, where the reader is handed the keys one at a time.
TEST(RecordCodec, a_repeated_key_in_request_text_keeps_its_last_value) {
  auto t = StockTransfer::from_json(Json::parse(
      R"({"id":"","from_branch_id":"a","to_branch_id":"b","user_id":"u","product_id":"p","quantity":1,"quantity":7,"status":"COMPLETED","created_at":""})"));
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(t->quantity, 7.0);
}

// Drives the object reader directly, without a parsed Json in between that would have merged the
// repeated keys. member returns nothing when it accepts or skips a key and the failure text when
// it refuses one.
TEST(RecordCodec, a_reader_meeting_keys_itself_refuses_a_repeated_key) {
  User u;
  // The reader is given the address of u, so u has to be declared first and outlive it.
  codec::ObjectReader r(User::desc(), &u);
  EXPECT_EQ(r.member("username", "a"), std::nullopt);
  // User has no password_hash field, so the key is skipped. Skipped keys are not tracked as seen:
  // the second one on the next line is accepted as well.
  EXPECT_EQ(r.member("password_hash", "skipped"), std::nullopt);
  EXPECT_EQ(r.member("password_hash", "skipped again"), std::nullopt);
  // value_or turns a missing failure into "ok", so if the repeat were accepted the test would
  // print "ok" against the expected text.
  EXPECT_EQ(r.member("username", "b").value_or("ok"), "duplicate field `username`");
}

// Each record in its canonical answer form: decoding it and encoding it back gives the same
// text, and so does decoding the array of its values.
template <class R>
std::string round_trip(const std::string& text, bool as_array) {
  // Json holds its members sorted by key. That does no harm in the object form, where fields are
  // found by name, and the encoder puts them back in declaration order.
  Json in = Json::parse(text);
  if (as_array) {
    Json a = Json::array();
    // The array form is positional, so the values must be taken in the order of the text. Walking
    // the sorted Json instead would put a Warehouse's branch_id before its id, and the fields
    // would be filled with each other's values.
    const OJson ordered = OJson::parse(text);
    // OJson and Json are different types, so a value crosses over as text: it is dumped from one
    // and parsed into the other. Nulls are carried along too and hold the places of absent
    // optionals.
    for (const auto& v : ordered) a.push_back(Json::parse(v.dump()));
    in = a;
  }
  // A decoding failure is returned as a text with a prefix instead of asserted here, so the
  // caller's comparison shows the reason next to the record's name and form.
  auto r = R::from_json(in);
  if (!r) return "error: " + r.error();
  return dump_json(to_json(*r));
}

// text serves as both the input and the expected output. It therefore has to be canonical: every
// key the encoder writes, in its order, null for an absent optional, and a decimal point on whole
// floats. The flag passed to run selects the array form.
struct RoundTrip {
  const char* name;
  std::string (*run)(const std::string&, bool);
  const char* text;
};

// The values are picked to catch losses. Customer has phone "" beside email null, which must stay
// distinct. Product has a negative tax_rate and stock. SupplierLedgerEntry has 1e300, which must
// not come back as 1e+300. ServiceOrder's device_info is a text that happens to contain JSON, so
// its quotes must be escaped again and not unfolded into an object. Write 12 in place of 12.0 for
// a float field and the row fails.
const RoundTrip kRoundTrips[] = {
    {"Product", round_trip<Product>,
     R"({"id":"p1","branch_id":null,"barcode":"869","name":"Çay 1 kg","category_id":null,"unit":"Kg",)"
     R"("purchase_price":12.0,"sale_price":18.5,"tax_rate":-5,"stock_quantity":-1.25,"min_stock_level":0.0,)"
     R"("is_favorite":true,"is_active":true,"synced":false,"updated_at":"2026-01-01T00:00:00Z","tare_weight":0.015})"},
    {"ProductCategory", round_trip<ProductCategory>,
     R"({"id":"c","name":"İÇECEK","icon":null,"color":"text-amber-500"})"},
    {"SaleItem", round_trip<SaleItem>,
     R"({"id":"i","sale_id":"s","product_id":"p","product_name":"Ekmek","quantity":2.0,"unit_price":10.0,"tax_amount":1.67,"total_price":20.0})"},
    {"Warehouse", round_trip<Warehouse>, R"({"id":"w","branch_id":"main","name":"Depo","location":null})"},
    {"Customer", round_trip<Customer>,
     R"({"id":"c","branch_id":"main","kind":"CORPORATE","name":"Ağaç A.Ş.","tax_id":"1","phone":"","email":null,"balance":-3.5,"risk_limit":1000.0})"},
    {"CustomerLedgerEntry", round_trip<CustomerLedgerEntry>,
     R"({"id":"e","customer_id":"c","user_id":"u","kind":"PAYMENT","amount":5.0,"notes":null,"created_at":"t"})"},
    {"Supplier", round_trip<Supplier>,
     R"({"id":"s","branch_id":"main","company_name":"Firma","contact_name":null,"phone":"0216","balance":0.0,"category":"Gıda"})"},
    {"SupplierLedgerEntry", round_trip<SupplierLedgerEntry>,
     R"({"id":"e","supplier_id":"s","user_id":"u","kind":"DEBT","amount":1e300,"notes":"n","created_at":"t"})"},
    {"ServiceOrder", round_trip<ServiceOrder>,
     R"({"id":"o","branch_id":"main","customer_id":"c","category_id":"k","device_info":"{\"brand\":\"X\"}",)"
     R"("issue_description":"Açılmıyor","solution_notes":null,"status":"PENDING","estimated_cost":150.0,)"
     R"("final_cost":0.0,"created_at":"2026-01-01T10:00:00.000Z","updated_at":"u"})"},
    {"ServiceCategory", round_trip<ServiceCategory>, R"({"id":"","name":"Bakım","sector":"AUTO"})"},
    {"CalendarEvent", round_trip<CalendarEvent>,
     R"({"id":"e","user_id":"admin","title":"Toplantı","description":null,"start_time":"s","end_time":"e","kind":"PAYMENT"})"},
    {"Campaign", round_trip<Campaign>,
     R"({"id":"k","title":"Yaz","description":null,"kind":"DISCOUNT","value":10.0,"start_date":"s","end_date":"e","is_active":false})"},
    {"Expense", round_trip<Expense>,
     R"({"id":"x","branch_id":"main","category":"Diğer","amount":250.0,"description":"","date":"d"})"},
    {"Personnel", round_trip<Personnel>,
     R"({"id":"p","branch_id":"main","full_name":"Ali Veli","role":"Kasiyer","phone":null,"salary":15000.0,"start_date":"d"})"},
    {"PersonnelPayment", round_trip<PersonnelPayment>,
     R"({"id":"y","personnel_id":"p","amount":0.1,"kind":"BONUS","notes":"tab\there","created_at":"t"})"},
    {"User", round_trip<User>,
     R"({"id":"admin","branch_id":"main","role_id":"root","username":"admin","full_name":"Sistem Yöneticisi","is_active":true})"},
    {"Branch", round_trip<Branch>,
     R"({"id":"main","company_id":"default","name":"Merkez Şube","address":null,"phone":null})"},
    {"MarketplaceConfig", round_trip<MarketplaceConfig>,
     R"({"id":"m","platform":"TRENDYOL","api_key":"k","api_secret":null,"is_active":true,"last_sync":null})"},
};

// The object run proves the key names and the array run proves the positions. Two swapped fields
// of the same type in a record's description would change the key order written and fail the
// comparison.
TEST(RecordCodec, every_two_way_record_round_trips_in_both_forms) {
  for (const auto& c : kRoundTrips) {
    EXPECT_EQ(c.run(c.text, false), c.text) << c.name << " (object form)";
    EXPECT_EQ(c.run(c.text, true), c.text) << c.name << " (array form)";
  }
}

// Here the records are built in C++, so the encoder is checked without relying on the decoder,
// including for the answer-only types further down.
TEST(RecordCodec, encoding_writes_every_key_in_order_with_whole_floats_and_raw_turkish_letters) {
  // Fields not set below keep the values a fresh Product starts with, and they still appear in the
  // text: an unset optional as null, a number as zero, updated_at as "".
  Product p;
  p.id = "p";
  p.name = "Şeker";
  p.unit = "adet";
  p.purchase_price = 12;
  // JSON has no infinity, so the writer puts null. The conversion is one way: from_json refuses
  // null for an f64 field, so such a record does not decode again.
  p.sale_price = std::numeric_limits<double>::infinity();
  p.tax_rate = 18;
  EXPECT_EQ(
      dump_json(to_json(p)),
      R"({"id":"p","branch_id":null,"barcode":null,"name":"Şeker","category_id":null,"unit":"adet",)"
      R"("purchase_price":12.0,"sale_price":null,"tax_rate":18,"stock_quantity":0.0,"min_stock_level":0.0,)"
      R"("is_favorite":false,"is_active":false,"synced":false,"updated_at":"","tare_weight":0.0})");

  // password_hash is not a field of User. It is skipped on the way in, and since the encoder works
  // from the record it cannot reappear in the answer.
  auto u = User::from_json(Json::parse(
      R"({"id":"u","branch_id":"b","role_id":"staff","username":"ayse","full_name":"Ayşe","is_active":true,"password_hash":""})"));
  ASSERT_TRUE(u.ok()) << u.error();
  EXPECT_EQ(
      dump_json(to_json(*u)),
      R"({"id":"u","branch_id":"b","role_id":"staff","username":"ayse","full_name":"Ayşe","is_active":true})");

  // The field types decide the form of a zero: total_revenue is floating and gives 0.0,
  // transaction_count is whole and gives 0.
  EXPECT_EQ(dump_json(to_json(DailySummary{})),
            R"({"total_revenue":0.0,"transaction_count":0,"average_ticket":0.0})");
  EXPECT_EQ(dump_json(to_json(SearchHit{"PRODUCT", "p", "Ekmek", std::nullopt})),
            R"({"kind":"PRODUCT","id":"p","name":"Ekmek","subtitle":null})");
  EXPECT_EQ(dump_json(to_json(DashboardStats{})),
            R"({"today_revenue":0.0,"today_sales_count":0,"marketplace_revenue":0.0,"total_receivables":0.0,)"
            R"("pending_services_count":0,"low_stock_count":0})");
  // The integers 3 and 30 become doubles when the aggregate is filled, so they are written as 3.0
  // and 30.0.
  EXPECT_EQ(dump_json(to_json(TopProduct{"Çay", 3, 30})), R"({"name":"Çay","quantity":3.0,"revenue":30.0})");
  EXPECT_EQ(dump_json(to_json(TransactionHistoryEntry{"s", "SALE", "Satış", 10, "CASH", "t"})),
            R"({"id":"s","kind":"SALE","category":"Satış","amount":10.0,"description":"CASH","date":"t"})");
  // Aggregate initialisation goes by member order, so inserting or moving a member of Sale shifts
  // the values here. Several neighbours share a type and would still compile.
  Sale s{"s", "main", "admin", 100, 0, "CASH", std::nullopt, "t", false};
  EXPECT_EQ(dump_json(to_json(s)),
            R"({"id":"s","branch_id":"main","user_id":"admin","total_amount":100.0,"discount_amount":0.0,)"
            R"("payment_method":"CASH","customer_id":null,"created_at":"t","synced":false})");
}

// Long lists are written as text straight from the rows; every byte must be what the value
// writer writes for the records read from the same rows.
TEST(RecordCodec, the_row_writer_matches_the_value_writer_byte_for_byte) {
  // The list ends up with 560 texts: these six, two for each of the 256 byte values, and two for
  // each of the 21 sequences below.
  std::vector<std::string> texts = {"", "Şeker", "a\"b\\c/d", "\x7f", "€ 𝄞 ç", "tab\there\r\n"};
  // Bytes from 0x80 up are malformed UTF-8 when they stand alone. The string is built with a
  // length of 1 because a zero byte would otherwise end it; as built, NUL is a real one-byte text.
  for (int c = 0; c < 256; ++c) {
    texts.push_back(std::string(1, static_cast<char>(c)));
    texts.push_back("x" + std::string(1, static_cast<char>(c)) + "y");
  }
  // Edges of well-formed UTF-8: overlong, surrogate, past U+10FFFF, cut short, stray bytes.
  for (const char* bad : {"\xc0\x80",
                          "\xc1\xbf",
                          "\xc2\x80",
                          "\xdf\xbf",
                          "\xe0\x9f\xbf",
                          "\xe0\xa0\x80",
                          "\xed\x9f\xbf",
                          "\xed\xa0\x80",
                          "\xef\xbf\xbf",
                          "\xf0\x8f\xbf\xbf",
                          "\xf0\x90\x80\x80",
                          "\xf4\x8f\xbf\xbf",
                          "\xf4\x90\x80\x80",
                          "\xf5\x80\x80\x80",
                          "\xe2\x82",
                          "\xf0\x9f\x98",
                          "\x80",
                          "ab\xbf",
                          "\xc3",
                          "\xc3\xa7\xc3",
                          "\xe2\x82\xacx\xff"}) {
    // The bare form puts the sequence at the very end of the text and the second form puts a space
    // after it. A cut-short character such as e2 82 thus meets both ways of being incomplete: no
    // more bytes, or a next byte that does not continue it.
    texts.push_back(bad);
    texts.push_back(std::string("Ürün ") + bad + " \"son\"");
  }
  const double numbers[] = {0.0,
                            -0.0,
                            0.1,
                            12,
                            -3.5,
                            1e21,
                            1e-7,
                            123456789012345678.0,
                            1.0 / 3,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::denorm_min(),
                            -std::numeric_limits<double>::infinity()};  // NaN: the engine stores NULL
  const std::int32_t ints[] = {0, -1, 18, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()};

  // The records combine texts and numbers by index instead of covering every combination, which
  // would be far too many rows.
  std::vector<Product> products;
  for (size_t i = 0; i < texts.size(); ++i) {
    Product p;
    // id walks the list in step with i, so every text is written at least once. The strides 7 and
    // 5 for name and barcode just put different texts together in one row.
    p.id = texts[i];
    p.name = texts[(i * 7 + 3) % texts.size()];
    p.unit = "adet";
    // Every third product, from i = 0, keeps its barcode empty so that NULL columns are mixed with
    // texts. For i = 1 the barcode is texts[6], the one-byte NUL text.
    if (i % 3) p.barcode = texts[(i * 5 + 1) % texts.size()];
    // The offset of 5 pairs unlike numbers: row 0 has purchase_price 0.0 and sale_price 1e21. The
    // twelve numbers and five integers share no common factor, so their pairings also shift from
    // row to row.
    p.purchase_price = numbers[i % std::size(numbers)];
    p.sale_price = numbers[(i + 5) % std::size(numbers)];
    p.tax_rate = ints[i % std::size(ints)];
    p.is_favorite = i % 2;
    products.push_back(std::move(p));
  }
  // Declared before the store, so the store is destroyed first, while the directory object still
  // exists.
  TempDir tmp;
  auto d = open_store(tmp.path());
  // The columns have no declared type, so SQLite applies no affinity and keeps what was bound. A
  // one-digit text such as "7" stays a text, where a numeric column would have turned it into a
  // number. The column order is Product's field order, which SELECT * below depends on.
  exec(d,
       "CREATE TABLE p (id, branch_id, barcode, name, category_id, unit, purchase_price, sale_price, "
       "tax_rate, "
       "stock_quantity, min_stock_level, is_favorite, is_active, synced, updated_at, tare_weight)");
  // One placeholder per column of p. The statement is prepared once and used again for every
  // product.
  auto put =
      db::Stmt::prepare(d.conn(), "INSERT INTO p VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  ASSERT_TRUE(put.ok()) << put.error();
  // SQLite refuses new bindings on a statement that has been stepped until it is reset, so the
  // reset has to come before bind_all. Its result can be dropped because the outcome of each
  // insert is checked at exec.
  for (const auto& p : products) {
    (void)put->reset();
    // Binding is by position: these arguments must stay in the column order of the table above, as
    // nothing compares names here.
    ASSERT_TRUE(put->bind_all(p.id, p.branch_id, p.barcode, p.name, p.category_id, p.unit, p.purchase_price,
                              p.sale_price, p.tax_rate, p.stock_quantity, p.min_stock_level, p.is_favorite,
                              p.is_active, p.synced, p.updated_at, p.tare_weight)
                    .ok());
    ASSERT_TRUE(put->exec().ok());
  }
  *put = db::Stmt();
  // Gives the text of the row writer for a query. ASSERT would not compile in here, because it
  // returns without a value and the lambda has to return a string; hence EXPECT.
  auto written = [&](const char* sql) {
    auto st = db::Stmt::prepare(d.conn(), sql);
    EXPECT_TRUE(st.ok()) << st.error();
    std::string text;
    auto done = db::write_rows_json(Product::desc(), *st, text);
    EXPECT_TRUE(done.ok()) << done.error();
    return text;
  };
  // The reference side: builds a full value tree from the records and dumps it.
  auto value_text = [](const std::vector<Product>& list) {
    // Starts as an explicit array because a default OJson is null, and an empty list would then be
    // written as null instead of [].
    OJson array = OJson::array();
    for (const auto& p : list) array.push_back(to_json(p));
    return dump_json(array);
  };
  // Ordering by rowid gives the insertion order back, so row i can be compared with products[i].
  auto st = db::Stmt::prepare(d.conn(), "SELECT * FROM p ORDER BY rowid");
  ASSERT_TRUE(st.ok()) << st.error();
  auto read = read_rows<Product>(*st);
  ASSERT_TRUE(read.ok()) << read.error();
  *st = db::Stmt();
  // The rows hold the records as they were, so the records' own text is the answer too.
  EXPECT_EQ(value_text(*read), value_text(products));
  // Together with the line above this closes the chain: original records, records read back and
  // text written straight from the rows are all the same bytes. A mismatch here alone points at
  // the row writer, one above at storing or reading.
  EXPECT_EQ(written("SELECT * FROM p ORDER BY rowid"), value_text(*read));
  // With no rows the brackets must still be written, as the answer has to remain a JSON array.
  EXPECT_EQ(written("SELECT * FROM p WHERE 0"), "[]");
}

// The pieces of the text writers: numbers and strings as the value writer writes them.
TEST(JsonText, numbers_and_strings_are_the_value_writers_bytes) {
  auto number = [](double d) {
    std::string out;
    append_json_number(out, d);
    return out;
  };
  // Starts with the everyday range, whole and in hundredths: i = 1995 adds 1995 and 19.95.
  // Division by 100.0 rather than 100 keeps the fraction.
  std::vector<double> numbers;
  for (int i = -100000; i <= 100000; ++i) {
    numbers.push_back(i);
    numbers.push_back(i / 100.0);
  }
  // The seed is fixed, so every run tests the same numbers and a failure can be repeated. It must
  // not be zero, since shifts and exclusive-ors of zero stay zero.
  std::uint64_t x = 88172645463325252ull;  // xorshift: whole numbers of every size up to 1e15 and past it
  for (int i = 0; i < 200000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Odd rounds stay below 1e15, where whole numbers have the plain form; even rounds reach up to
    // 2e16, past that limit and past 2^53, from where a double can no longer hold every integer.
    const double whole = static_cast<double>(x % (i % 2 ? 1000000000000000ull : 20000000000000000ull));
    numbers.push_back(i % 3 ? whole : -whole);
    // Shifting by 11 leaves 53 bits, exactly what a double's significand holds, so the cast does
    // not round. The scale runs from 2^-100 to 2^99 and yields fractions with long digit strings.
    numbers.push_back(std::ldexp(static_cast<double>(x >> 11), static_cast<int>(x % 200) - 100));
  }
  // Neighbours of powers of two: 2^e - 1 for even e and 2^e + 1 for odd e, such as 3 for e = 1 and
  // 15 for e = 4. At e = 53 the added 1 is already lost to rounding.
  for (int e = 0; e < 64; ++e) numbers.push_back(std::ldexp(1.0, e) + (e % 2 ? 1 : -1));
  for (double d : {0.0, -0.0, 1e15, 1e15 - 1, -1e15 + 1, 1e16, 1e21, 2.5e-8, 1e-5, 5e-324,
                   std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    numbers.push_back(d);
  }
  // Each text reads back as the same value; a whole number under 1e15 is its digits and ".0".
  size_t wrong = 0;
  // Failures are counted instead of asserted one by one, because the list holds several hundred
  // thousand numbers and a broken writer would flood the log.
  for (double d : numbers) {
    const std::string text = number(d);
    // Marks the values expected in the plain form. Negative zero is left out because the cast to
    // long long drops its sign and would predict "0.0" where the writer gives "-0.0".
    const bool whole =
        std::isfinite(d) && std::fabs(d) < 1e15 && d == std::trunc(d) && !(d == 0 && std::signbit(d));
    // Three expectations by kind of value. Infinities and NaN give null. A whole number such as
    // -42 gives "-42.0". The rest must parse back to the same double and have no plus sign in the
    // exponent, so 1e21 passes and 1e+21 does not.
    const bool ok = !std::isfinite(d) ? text == "null"
                    : whole           ? text == std::to_string(static_cast<long long>(d)) + ".0"
                            : Json::parse(text).get<double>() == d && text.find("e+") == std::string::npos;
    // The short circuit raises the count for failures alone, and the first nine of them are
    // printed; the final check reports the total.
    if (!ok && ++wrong < 10) ADD_FAILURE() << text << " for " << d;
  }
  EXPECT_EQ(wrong, 0u);

  // A byte that needs a look at every place of texts on either side of the eight-byte blocks.
  for (const char* odd :
       {"\"", "\\", "\n", "\x01", "\x1f", "\x7f", "ş", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xc3", "\xff"}) {
    // Lengths 0 to 25 pass the block edges at 8, 16 and 24, and the inner loop moves the odd bytes
    // through every position, both ends included. With at = 7 the three bytes of the euro sign
    // straddle the first edge: one in the first block, two in the second.
    for (size_t len = 0; len < 26; ++len) {
      for (size_t at = 0; at <= len; ++at) {
        const std::string t = std::string(at, 'a') + odd + std::string(len - at, 'b');
        // The leading bracket shows that append_json_string adds to what is already in the buffer
        // and does not replace it.
        std::string out = "[";
        append_json_string(out, t);
        // The expected text comes from the library: no indent, letters kept raw, and malformed
        // bytes replaced. Its default error handler would throw on "\xc3" or "\xff" instead.
        EXPECT_EQ(out, "[" + OJson(t).dump(-1, ' ', false, OJson::error_handler_t::replace))
            << dump_json(OJson(t));
      }
    }
  }
}

// One writer for every floating-point text: answers, record texts and error texts alike.
TEST(JsonText, floats_are_shortest_with_a_short_exponent_only_at_the_far_magnitudes) {
  // The pairs sit on both sides of the changes of form: 1e15 is still written in full and 1e16 has
  // an exponent; 1e-5 is 0.00001 and 1e-6 has an exponent. 9007199254740993 is 2^53 + 1, which a
  // double cannot hold, so the text ends in 992.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {18, "18.0"},
      {0.1, "0.1"},
      {-3.5, "-3.5"},
      {1.0 / 3, "0.3333333333333333"},
      {1e15, "1000000000000000.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {1e16, "1e16"},
      {1e21, "1e21"},
      {-1.5e300, "-1.5e300"},
      {123456789012345678.0, "1.2345678901234568e17"},
      {1e-4, "0.0001"},
      {1.5e-5, "0.000015"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {2.5e-8, "2.5e-8"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    // Adds the expected text to any failure in this round, since the checks below run for many
    // values from the same lines.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dump_json(Json(c.value)), c.text);
    // The same number inside an array and in the ordered type, to show that neither nesting nor
    // the key order of the type changes its form.
    EXPECT_EQ(dump_json(OJson::array({c.value})), std::string("[") + c.text + "]");
    Product p;
    p.sale_price = c.value;
    const std::string record = dump_json(to_json(p));
    // The key before and the comma after fix both ends of the number. Without the comma, an
    // expected 0.1 would also be found in 0.125.
    EXPECT_NE(record.find(std::string("\"sale_price\":") + c.text + ","), std::string::npos) << record;
    // Infinities and NaN are left out because their text is null, and the library throws when a
    // null is asked for a double.
    if (std::isfinite(c.value)) {
      // Ties the failure texts to the same writer: the decoding table expects 1e2 to be reported
      // as `100.0`, the form an answer would have.
      EXPECT_EQ(describe_json(Json(c.value)), std::string("floating point `") + c.text + "`");
      EXPECT_EQ(Json::parse(c.text).get<double>(), c.value);  // reads back the same
    }
  }
}

// Floats are the one intended difference from the library, so the inputs here contain none and the
// library's own dump can serve as the expected text.
TEST(JsonText, values_are_written_as_the_library_writes_them_but_for_floats) {
  std::vector<std::string> texts = {"",      "Şeker",         "a\"b\\c/d", "\x7f",
                                    "€ 𝄞 ç", "tab\there\r\n", "\xc3",      "ab\xbf"};
  for (int c = 0; c < 0x20; ++c) texts.push_back("x" + std::string(1, static_cast<char>(c)));
  for (const auto& t : texts)
    EXPECT_EQ(dump_json(OJson(t)), OJson(t).dump(-1, ' ', false, OJson::error_handler_t::replace)) << t;
  // Includes the largest unsigned 64-bit integer, which would come out negative if it passed
  // through a signed type, as well as empty containers at several depths and an empty key.
  const Json doc = Json::parse(
      R"({"b":[1,-2,18446744073709551615,true,null,{},[],"x",{"z":[[]],"a":{"k":false}}],"a":{},"":"e"})");
  EXPECT_EQ(dump_json(doc), doc.dump());
  // z is put before a on purpose: OJson keeps insertion order, where a sorted type would write a
  // first.
  OJson ordered = {{"z", 1}, {"a", OJson::array({OJson::object(), 2})}};
  EXPECT_EQ(dump_json(ordered), R"({"z":1,"a":[{},2]})");
  // Deep nesting is written without recursion.
  OJson deep = OJson::array();
  // Moving hands the existing chain to its new outer array. A copy would duplicate the whole nest
  // at every one of the 100000 steps.
  for (int i = 0; i < 100000; ++i) deep = OJson::array({std::move(deep)});
  // The starting array plus 100000 wrappings make 100001 levels, each adding one opening and one
  // closing bracket: 200002 characters.
  EXPECT_EQ(dump_json(deep).size(), 2u * 100001);
}

// Reads from the store's own tables, where columns have declared types and defaults, instead of
// the untyped table used earlier.
TEST(RowReader, rows_become_records_and_unreadable_columns_fail_the_read) {
  TempDir tmp;
  auto d = open_store(tmp.path());
  // Columns not named here take their defaults from the schema. is_active then comes out true
  // below, while an absent JSON key would give false, so the value does come from the row.
  exec(d,
       "INSERT INTO products (id, name, sale_price, tax_rate, stock_quantity) VALUES ('p', 'Su', 5, 8, 2)");
  // Columns are matched to fields by position. The literal '2026-01-01' has no matching column
  // name and still fills updated_at; it also keeps a changing time out of the expected text.
  auto st =
      db::Stmt::prepare(d.conn(),
                        "SELECT id, branch_id, barcode, name, category_id, unit, purchase_price, sale_price, "
                        "tax_rate, stock_quantity, min_stock_level, is_favorite, is_active, synced, "
                        "'2026-01-01', tare_weight FROM products");
  ASSERT_TRUE(st.ok());
  auto list = read_rows<Product>(*st);
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 1u);
  // sale_price was inserted as 5 and is written as 5.0, while tax_rate stays 8: the record's field
  // type decides the form, not how the number was typed in the SQL. The NULL columns belong to
  // optional fields and become null instead of failing the read.
  EXPECT_EQ(
      dump_json(to_json(list->front())),
      R"({"id":"p","branch_id":null,"barcode":null,"name":"Su","category_id":null,"unit":"adet",)"
      R"("purchase_price":0.0,"sale_price":5.0,"tax_rate":8,"stock_quantity":2.0,"min_stock_level":0.0,)"
      R"("is_favorite":false,"is_active":true,"synced":false,"updated_at":"2026-01-01","tare_weight":0.0})");

  // A NULL where the record needs a text fails the whole list.
  exec(d,
       "INSERT INTO expenses (id, branch_id, category, amount, description, date) VALUES ('e', 'main', 'c', "
       "1, NULL, 'd')");
  // The column order is that of Expense's fields and also decides the index in the error text
  // below.
  auto ex =
      db::Stmt::prepare(d.conn(), "SELECT id, branch_id, category, amount, description, date FROM expenses");
  ASSERT_TRUE(ex.ok());
  // description is a plain text in Expense, not an optional, so the NULL has nowhere to go. The
  // read reports an error instead of returning a shortened list or an empty text.
  auto bad = read_rows<Expense>(*ex);
  ASSERT_FALSE(bad.ok());
  // The index counts from zero: id, branch_id, category and amount are 0 to 3, so description is
  // 4. The name is the column's name in the query.
  EXPECT_EQ(bad.error(), "Invalid column type Null at index: 4, name: description");
}

}  // namespace
}  // namespace tarnik::test
