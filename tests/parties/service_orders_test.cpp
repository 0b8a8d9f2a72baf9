// Service orders, their sealed device information and the service categories by sector.
#include <sys/stat.h>

#include "parties_fixture.h"
#include "util/time.h"

namespace tarnik::test {
namespace {

// Saves service orders and their categories through the commands, then checks the answers, the
// stored column and the raw store files. An order refers to a customer and a category, so `SetUp`
// creates C1 and pc-1 before any test saves one. `order` builds the arguments, `save` sends them
// and gives back the id, and the list command shows what was kept. The device text is one fixed
// string with a distinctive password, so it can be compared exactly and searched for in the files.
const char* const kDevice =
    R"({"brand":"Lenovo","model":"T480","serial":"S1","plate":"","km":"","chassis":"","device_type":"Laptop","password":"Zq8-unique-PW"})";

class ServiceOrders : public PartiesStore {
 protected:
  // The base `SetUp` must run first, since the commands below need its store. Without the customer
  // and the category, every save of an order would end in a foreign key error.
  void SetUp() override {
    PartiesStore::SetUp();
    ok("save_customer", {{"customer",
                          {{"id", "C1"},
                           {"branch_id", "main"},
                           {"kind", "INDIVIDUAL"},
                           {"name", "Ali"},
                           {"balance", 0},
                           {"risk_limit", 0}}}});
    ok("save_service_category", {{"cat", {{"id", "pc-1"}, {"name", "Format"}, {"sector", "PC"}}}});
  }
  // The branch "default_branch" does not exist and the update time "x" is no time. A correct save
  // replaces both, while `created_at` is kept as given.
  static Json order(const std::string& id, const std::string& created_at) {
    return {{"id", id},
            {"branch_id", "default_branch"},
            {"customer_id", "C1"},
            {"category_id", "pc-1"},
            {"device_info", kDevice},
            {"issue_description", "Açılmıyor"},
            {"solution_notes", nullptr},
            {"status", "PENDING"},
            {"estimated_cost", 1500},
            {"final_cost", 0},
            {"created_at", created_at},
            {"updated_at", "x"}};
  }
  // The command answers the order's id as text, also for a resave, so callers can compare it with
  // the id they sent.
  std::string save(const Json& o) { return ok("save_service_order", {{"order", o}}).get<std::string>(); }
};

TEST_F(ServiceOrders, a_new_order_gets_an_id_the_first_branch_and_the_time_of_the_save) {
  // Taken before the save as the lower bound for `updated_at`.
  const util::UtcTime before = util::utc_now();
  const std::string id = save(order("", "2025-03-14T07:30:00.000Z"));
  EXPECT_TRUE(is_ulid(id)) << id;
  const Json list = ok("get_service_orders");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], id);
  EXPECT_EQ(list[0]["branch_id"], "main");
  // The device information comes back as the same text, character for character, not as JSON with
  // equal content.
  EXPECT_EQ(list[0]["device_info"], kDevice);
  EXPECT_EQ(list[0]["created_at"], "2025-03-14T07:30:00.000Z");
  const std::string updated = list[0]["updated_at"].get<std::string>();
  EXPECT_EQ(updated.substr(updated.size() - 6), "+00:00") << updated;
  auto t = util::parse_utc_time(updated);
  ASSERT_TRUE(t.has_value()) << updated;
  // The bound drops the fraction of the second, so a stamp anywhere in the starting second passes.
  EXPECT_GE(*t, (util::UtcTime{before.seconds, 0}));
  // The costs were sent as the integers 1500 and 0 and must be written with a decimal point, which
  // only the raw text shows.
  EXPECT_NE(
      text_of("get_service_orders").find(R"("status":"PENDING","estimated_cost":1500.0,"final_cost":0.0,)"),
      std::string::npos);

  // A resave keeps created_at as sent and moves updated_at forward.
  Json again = order(id, "2025-03-14T07:30:00.000Z");
  again["status"] = "COMPLETED";
  again["solution_notes"] = "Disk değişti";
  EXPECT_EQ(save(again), id);
  const Json after = ok("get_service_orders");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["created_at"], "2025-03-14T07:30:00.000Z");
  EXPECT_EQ(after[0]["status"], "COMPLETED");
  EXPECT_EQ(after[0]["solution_notes"], "Disk değişti");
  // The stamps are compared as text, which works because they share one offset and sort in time
  // order. The comparison is strict, so a resave that left the old stamp would fail.
  EXPECT_GT(after[0]["updated_at"].get<std::string>(), updated);
}

TEST_F(ServiceOrders, the_device_password_is_never_in_the_store_files_but_reads_back_exactly) {
  const std::string id = save(order("", "2025-03-14T07:30:00.000Z"));
  // A second order with the same device text makes the final loop open more than one sealed value.
  save(order("", "2025-03-15T07:30:00.000Z"));
  // The column is read by SQL because the list command would already have opened it. The `rfind`
  // from position 0 tests only whether the text starts with the sealed prefix.
  const std::string stored = rows("SELECT device_info FROM service_orders WHERE id = '" + id + "'");
  EXPECT_EQ(stored.rfind("enc:v1:", 0), 0u) << stored;
  // SQLite may hold recent writes in the -wal file before they reach the database file, so
  // checking tarnik.db alone could miss the password. A side file that does not exist is skipped.
  for (const char* f : {"tarnik.db", "tarnik.db-wal", "tarnik.db-shm"}) {
    const auto p = tmp.path() / f;
    if (!std::filesystem::exists(p)) continue;
    EXPECT_EQ(read_file(p).find("Zq8-unique-PW"), std::string::npos) << f;
  }
  struct stat st {};
  ASSERT_EQ(::stat((tmp.path() / "settings.key").c_str(), &st), 0);
  // The mask leaves the permission bits: the owner may read and write the key file, and nobody
  // else may do anything.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& o : ok("get_service_orders")) EXPECT_EQ(o["device_info"], kDevice);
}

TEST_F(ServiceOrders, a_sealed_value_opens_only_in_its_own_order_and_a_plain_one_reads_as_it_is) {
  const std::string a = save(order("A", "2025-03-14T07:30:00.000Z"));
  // This row is written around the command, so its device information is plain JSON without the
  // sealed prefix.
  exec(
      "INSERT INTO service_orders (id, branch_id, customer_id, category_id, device_info, issue_description, "
      "status, "
      "created_at, updated_at) VALUES ('OLD', 'main', 'C1', 'pc-1', '{\"brand\":\"eski\"}', 'x', 'PENDING', "
      "'2025-01-01', '2025-01-01')");
  const Json list = ok("get_service_orders");
  ASSERT_EQ(list.size(), 2u);
  // OLD was created in January and A in March, so newest first puts OLD at index 1. Its text is
  // returned unchanged.
  EXPECT_EQ(list[1]["device_info"], R"({"brand":"eski"})");

  // A sealed value copied into another order does not open there; the text names no secret.
  exec(
      "UPDATE service_orders SET device_info = (SELECT device_info FROM service_orders WHERE id = 'A') "
      "WHERE id = 'OLD'");
  // The value is intact and still opens in A, but not under the id OLD. One such order fails the
  // whole list, and the message names that order.
  const std::string e = fails("get_service_orders");
  EXPECT_EQ(e, "Şifre Çözme Hatası: OLD numaralı servis kaydının cihaz bilgisi açılamadı.");
}

// The creation time "t" in these orders is not what gets refused: another test saves an order with
// the same text successfully.
TEST_F(ServiceOrders, a_missing_key_or_an_unknown_reference_stores_nothing) {
  // The value of `updated_at` is ignored on a save, yet the key must be there.
  Json no_updated = order("", "t");
  no_updated.erase("updated_at");
  EXPECT_EQ(fails("save_service_order", {{"order", no_updated}}),
            "invalid args `order` for command `save_service_order`: missing field `updated_at`");
  Json null_cost = order("", "t");
  null_cost["final_cost"] = nullptr;
  EXPECT_EQ(fails("save_service_order", {{"order", null_cost}}),
            "invalid args `order` for command `save_service_order`: invalid type: null, expected f64");
  // An empty id is not read as "no reference". It fails just as the unknown "none" does, for the
  // category as well as for the customer.
  for (auto [key, value] : {std::pair{"category_id", ""}, {"category_id", "none"}, {"customer_id", ""}}) {
    Json o = order("", "t");
    o[key] = value;
    EXPECT_EQ(fails("save_service_order", {{"order", o}}), "FOREIGN KEY constraint failed")
        << key << "=" << value;
  }
  // None of the five refused orders left a row.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM service_orders"), "0\n");
}

TEST_F(ServiceOrders, orders_list_newest_first_across_branches_and_delete) {
  // An existing branch is kept as sent, unlike the unknown "default_branch" of the other orders,
  // which becomes "main". The new branch must be there before B is saved.
  exec("INSERT INTO branches (id, company_id, name) VALUES ('sube2', 'default', 'İkinci')");
  Json other = order("B", "2025-03-16T00:00:00.000Z");
  other["branch_id"] = "sube2";
  // The saves run A, B, C while the creation dates are the 15th, 16th and 14th. The expected B, A,
  // C can thus come neither from the save order nor from the ids.
  save(order("A", "2025-03-15T00:00:00.000Z"));
  save(other);
  save(order("C", "2025-03-14T00:00:00.000Z"));
  std::vector<std::string> ids;
  for (const auto& o : ok("get_service_orders"))
    ids.push_back(o["id"].get<std::string>() + "@" + o["branch_id"].get<std::string>());
  EXPECT_EQ(ids, (std::vector<std::string>{"B@sube2", "A@main", "C@main"}));
  EXPECT_EQ(ok("delete_service_order", {{"id", "A"}}), nullptr);
  EXPECT_EQ(ok("delete_service_order", {{"id", "none"}}), nullptr);
  EXPECT_EQ(ok("get_service_orders").size(), 2u);
}

TEST_F(ServiceOrders, categories_belong_to_their_sector_and_one_in_use_stays) {
  ok("save_service_category", {{"cat", {{"id", "auto-1"}, {"name", "Bakım"}, {"sector", "AUTO"}}}});
  ok("save_service_category", {{"cat", {{"id", "auto-2"}, {"name", "Lastik"}, {"sector", "AUTO"}}}});
  // A category with an empty id keeps it; no new id is made up, and the list below shows the empty
  // text.
  EXPECT_EQ(ok("save_service_category", {{"cat", {{"id", ""}, {"name", "Boş"}, {"sector", "PC"}}}}), nullptr);
  EXPECT_EQ(text_of("get_service_categories", {{"sector", "PC"}}),
            R"([{"id":"pc-1","name":"Format","sector":"PC"},{"id":"","name":"Boş","sector":"PC"}])");
  EXPECT_EQ(ok("get_service_categories", {{"sector", "AUTO"}}).size(), 2u);
  // The sector is matched with its case, so "auto" finds nothing. An unknown sector gives an empty
  // list rather than an error.
  EXPECT_EQ(text_of("get_service_categories", {{"sector", "auto"}}), "[]");
  EXPECT_EQ(text_of("get_service_categories", {{"sector", "REPAIR"}}), "[]");

  // This order uses pc-1, which is what makes the delete below fail. The unused auto-1 can go.
  save(order("", "t"));
  EXPECT_EQ(fails("delete_service_category", {{"id", "pc-1"}}), "FOREIGN KEY constraint failed");
  EXPECT_EQ(ok("delete_service_category", {{"id", "auto-1"}}), nullptr);
  EXPECT_EQ(ok("delete_service_category", {{"id", "none"}}), nullptr);
  EXPECT_EQ(ok("get_service_categories", {{"sector", "PC"}}).size(), 2u);
  EXPECT_EQ(ok("get_service_categories", {{"sector", "AUTO"}}).size(), 1u);
  // Renaming keeps the id and moves the category last.
  ok("save_service_category", {{"cat", {{"id", "pc-1"}, {"name", "Format+"}, {"sector", "PC"}}}});
  // Renaming works although an order still refers to pc-1. The PC list held pc-1 before the
  // category with the empty id, and now pc-1 is at index 1.
  EXPECT_EQ(ok("get_service_categories", {{"sector", "PC"}})[1]["name"], "Format+");
  // The key is missing inside the `cat` object, so the error speaks of a missing field.
  EXPECT_EQ(fails("save_service_category", {{"cat", {{"id", "x"}, {"name", "y"}}}}),
            "invalid args `cat` for command `save_service_category`: missing field `sector`");
}

}  // namespace
}  // namespace tarnik::test
