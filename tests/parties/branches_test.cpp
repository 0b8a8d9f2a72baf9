// Branches through the command surface.
#include "parties_fixture.h"

namespace tarnik::test {
namespace {

// Saves, lists and deletes branches by command name and compares the JSON answers and error texts,
// with a few direct SQL reads to see what was stored. The tests start from the seeded branch
// "main", which the user "admin" belongs to. Foreign keys decide what may be saved or deleted.
class Branches : public PartiesStore {
 protected:
  // An empty id asks the save for a new one. Address and phone are Json so that a test can send
  // either "" or null, which are stored as different values.
  static Json branch(const std::string& id, const std::string& name, Json address = "", Json phone = "") {
    return {{"id", id},
            {"company_id", "default"},
            {"name", name},
            {"address", std::move(address)},
            {"phone", std::move(phone)}};
  }
};

TEST_F(Branches, the_seeded_branch_lists_first_and_an_edited_one_moves_last_keeping_its_users) {
  EXPECT_EQ(text_of("get_branches"),
            R"([{"id":"main","company_id":"default","name":"Merkez Şube","address":null,"phone":null}])");
  const std::string id = ok("save_branch", {{"b", branch("", "Kadıköy Şubesi")}});
  EXPECT_TRUE(is_ulid(id)) << id;
  // Saving under an existing id answers that id and moves the branch behind the newer one in the
  // list.
  EXPECT_EQ(ok("save_branch", {{"b", branch("main", "Merkez", "Açık adres", nullptr)}}), "main");
  EXPECT_EQ(
      text_of("get_branches"),
      R"([{"id":")" + id +
          R"(","company_id":"default","name":"Kadıköy Şubesi","address":"","phone":""},)"
          R"({"id":"main","company_id":"default","name":"Merkez","address":"Açık adres","phone":null}])");
  // The edit must leave the user's reference to the branch in place.
  EXPECT_EQ(rows("SELECT branch_id FROM users WHERE id = 'admin'"), "main\n");
}

TEST_F(Branches, an_unknown_company_or_a_referenced_branch_is_refused) {
  Json b = branch("", "X");
  b["company_id"] = "nope";
  EXPECT_EQ(fails("save_branch", {{"b", b}}), "FOREIGN KEY constraint failed");
  // The seeded user still refers to "main", so it cannot go, while the unused branch below can.
  EXPECT_EQ(fails("delete_branch", {{"id", "main"}}), "FOREIGN KEY constraint failed");
  const std::string id = ok("save_branch", {{"b", branch("", "Boş Şube")}});
  EXPECT_EQ(ok("delete_branch", {{"id", id}}), nullptr);
  EXPECT_EQ(ok("delete_branch", {{"id", "none"}}), nullptr);
  // Only "main" is left: the refused save stored nothing, and deleting an unknown id answered null
  // like a real delete.
  EXPECT_EQ(ok("get_branches").size(), 1u);
  EXPECT_EQ(fails("save_branch", {{"b", {{"id", ""}, {"name", "Y"}}}}),
            "invalid args `b` for command `save_branch`: missing field `company_id`");
}

}  // namespace
}  // namespace tarnik::test
