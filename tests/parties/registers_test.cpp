// Expenses with their categories, campaigns, personnel with their payments.
#include "parties_fixture.h"
#include "util/time.h"

namespace tarnik::test {
namespace {

// Drives the expense, campaign and personnel commands by name against the fixture's store. The
// static builders make complete JSON arguments, and a test changes a field or two to reach an edge
// case. A test then compares the answer of `ok`, the error text of `fails`, the exact JSON of
// `text_of` or the stored columns of `rows`. Lists are read back after the saves and deletes, so a
// test's steps depend on their order. Rows that a command would refuse are written with `exec`.
class Registers : public PartiesStore {
 protected:
  // The branch "default" is deliberately not the one that comes back: a saved expense is listed
  // under "main". The amount is sent as the integer 250 and returns as 250.0.
  static Json expense(const std::string& id, const std::string& category, const std::string& date) {
    return {{"id", id},      {"branch_id", "default"}, {"category", category},
            {"amount", 250}, {"description", "Mart"},  {"date", date}};
  }
  // No description is sent, and the list then shows it as null, so that field may be left out.
  // Only the dates are required to be strings.
  static Json campaign(const std::string& id, const std::string& title, bool active = true) {
    return {{"id", id},
            {"title", title},
            {"kind", "DISCOUNT"},
            {"value", 15},
            {"start_date", "2025-03-01T00:00:00.000Z"},
            {"end_date", "2025-03-31T00:00:00.000Z"},
            {"is_active", active}};
  }
  // The phone is null because a person may lack one, while a null salary is refused. The salary
  // goes out as an integer and is listed as 15000.0.
  static Json person(const std::string& id, const std::string& name) {
    return {{"id", id},
            {"branch_id", "default"},
            {"full_name", name},
            {"role", "Kasiyer"},
            {"phone", nullptr},
            {"salary", 15000},
            {"start_date", "2025-01-01T00:00:00.000Z"}};
  }
  // The id "ZZZ" and the year 2000 are decoys. The command must replace both, so a payment that
  // kept either would fail the ULID or the time check.
  static Json payment(const std::string& person_id, const std::string& kind, double amount, Json notes) {
    return {{"id", "ZZZ"},  {"personnel_id", person_id}, {"amount", amount},
            {"kind", kind}, {"notes", std::move(notes)}, {"created_at", "2000-01-01"}};
  }
};

TEST_F(Registers, expenses_list_latest_date_first_and_a_resave_replaces_the_row) {
  EXPECT_EQ(text_of("get_expenses"), "[]");
  // An empty id asks for a new one, which the command answers. The ids are kept because the exact
  // list text below contains them.
  const std::string march =
      ok("save_expense", {{"expense", expense("", "Kira", "2025-03-01T00:00:00.000Z")}});
  const std::string april =
      ok("save_expense", {{"expense", expense("", "Fatura", "2025-04-01T00:00:00.000Z")}});
  EXPECT_TRUE(is_ulid(march) && is_ulid(april)) << march << " " << april;
  // Comparing the whole text fixes what a parsed comparison would let pass: the order of the keys
  // and 250.0 rather than 250. It also shows that the sent branch "default" was stored as "main".
  EXPECT_EQ(
      text_of("get_expenses"),
      R"([{"id":")" + april +
          R"(","branch_id":"main","category":"Fatura","amount":250.0,"description":"Mart","date":"2025-04-01T00:00:00.000Z"},)"
          R"({"id":")" +
          march +
          R"(","branch_id":"main","category":"Kira","amount":250.0,"description":"Mart","date":"2025-03-01T00:00:00.000Z"}])");
  // The same id with a May date must replace the March row and overtake April. The list stays at
  // two rows and `march` moves from second to first.
  Json changed = expense(march, "Kira", "2025-05-01T00:00:00.000Z");
  changed["amount"] = 300.75;
  EXPECT_EQ(ok("save_expense", {{"expense", changed}}), march);
  const Json list = ok("get_expenses");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], march);
  EXPECT_EQ(list[0]["amount"], 300.75);
  EXPECT_EQ(ok("delete_expense", {{"id", april}}), nullptr);
  // Deleting an unknown id succeeds and changes nothing: of the two expenses only the April one is
  // gone, which leaves one.
  EXPECT_EQ(ok("delete_expense", {{"id", "none"}}), nullptr);
  EXPECT_EQ(ok("get_expenses").size(), 1u);

  // Null is not taken as an empty description. The argument is refused before a row is written, so
  // the count below is still one.
  Json no_text = expense("", "Kira", "2025-03-01T00:00:00.000Z");
  no_text["description"] = nullptr;
  EXPECT_EQ(fails("save_expense", {{"expense", no_text}}),
            "invalid args `expense` for command `save_expense`: invalid type: null, expected a string");
  EXPECT_EQ(ok("get_expenses").size(), 1u);
}

TEST_F(Registers, expense_categories_take_the_callers_id_and_leave_expenses_alone_when_deleted) {
  EXPECT_EQ(text_of("get_expense_categories"), "[]");
  EXPECT_EQ(ok("save_expense_category", {{"id", "abc"}, {"name", "Kira"}}), nullptr);
  // The second save under "abc" replaces the name instead of adding a row or failing on the
  // duplicate id.
  EXPECT_EQ(ok("save_expense_category", {{"id", "abc"}, {"name", "Kira2"}}), nullptr);
  EXPECT_EQ(text_of("get_expense_categories"), R"([{"id":"abc","name":"Kira2","icon":null,"color":null}])");
  // Unlike an expense, a category with an empty id gets no new one: the empty text itself becomes
  // the key. In the row text below nothing stands before the separator for that reason.
  EXPECT_EQ(ok("save_expense_category", {{"id", ""}, {"name", "X"}}), nullptr);
  EXPECT_EQ(rows("SELECT id, name FROM expense_categories WHERE id = ''"), "|X\n");
  // `name` is an argument of the command itself here, not a field inside an object, so the text
  // speaks of a missing required key rather than a missing field.
  EXPECT_EQ(fails("save_expense_category", {{"id", "k"}}),
            "invalid args `name` for command `save_expense_category`: command save_expense_category missing "
            "required "
            "key name");

  // An expense holds its category as text, the name "Kira2" and not the id "abc". Deleting the
  // category therefore neither fails nor empties the expense.
  ok("save_expense", {{"expense", expense("E1", "Kira2", "2025-03-01T00:00:00.000Z")}});
  EXPECT_EQ(ok("delete_expense_category", {{"id", "abc"}}), nullptr);
  EXPECT_EQ(ok("delete_expense_category", {{"id", "none"}}), nullptr);
  EXPECT_EQ(ok("get_expenses")[0]["category"], "Kira2");
  // The one category left is the row with the empty id.
  EXPECT_EQ(ok("get_expense_categories").size(), 1u);
}

TEST_F(Registers, campaigns_round_trip_and_a_switched_off_one_moves_last) {
  EXPECT_EQ(text_of("get_campaigns"), "[]");
  // Saving a campaign answers null even when an id was made up for it, so the test has to fetch
  // that id from the list.
  EXPECT_EQ(ok("save_campaign", {{"c", campaign("", "Bahar")}}), nullptr);
  EXPECT_EQ(ok("save_campaign", {{"c", campaign("K2", "Yaz")}}), nullptr);
  Json list = ok("get_campaigns");
  ASSERT_EQ(list.size(), 2u);
  // With both campaigns active, the one saved first is expected at the front, so index 0 is
  // "Bahar" with its generated id.
  const std::string id = list[0]["id"].get<std::string>();
  EXPECT_TRUE(is_ulid(id)) << id;
  // The resave under the generated id switches the campaign off. The order turns from Bahar, Yaz
  // to Yaz, Bahar in the exact text below.
  EXPECT_EQ(ok("save_campaign", {{"c", campaign(id, "Bahar", false)}}), nullptr);
  EXPECT_EQ(
      text_of("get_campaigns"),
      R"([{"id":"K2","title":"Yaz","description":null,"kind":"DISCOUNT","value":15.0,)"
      R"("start_date":"2025-03-01T00:00:00.000Z","end_date":"2025-03-31T00:00:00.000Z","is_active":true},)"
      R"({"id":")" +
          id +
          R"(","title":"Bahar","description":null,"kind":"DISCOUNT","value":15.0,)"
          R"("start_date":"2025-03-01T00:00:00.000Z","end_date":"2025-03-31T00:00:00.000Z","is_active":false}])");
  // The column holds 0 or 1 where the JSON answer has false or true. Two rows prove that the
  // resave added none.
  EXPECT_EQ(rows("SELECT title, is_active FROM campaigns ORDER BY title"), "Bahar|0\nYaz|1\n");

  Json undated = campaign("", "Tarihsiz");
  undated["start_date"] = nullptr;
  EXPECT_EQ(fails("save_campaign", {{"c", undated}}),
            "invalid args `c` for command `save_campaign`: invalid type: null, expected a string");
  EXPECT_EQ(ok("delete_campaign", {{"id", "K2"}}), nullptr);
  EXPECT_EQ(ok("delete_campaign", {{"id", "none"}}), nullptr);
  // K2 is gone and the refused undated campaign was never stored, which leaves the switched-off
  // one.
  EXPECT_EQ(ok("get_campaigns").size(), 1u);

  // A row without dates, written by other means, fails the whole list.
  exec("INSERT INTO campaigns (id, title, kind) VALUES ('raw', 'Ham', 'COUPON')");
  // The index counts from zero in the order of the listed fields: id, title, description, kind,
  // value, start_date. The good row is not returned either, since the call fails as a whole.
  EXPECT_EQ(fails("get_campaigns"), "Invalid column type Null at index: 5, name: start_date");
}

TEST_F(Registers, personnel_are_saved_to_the_first_branch_and_read_back_with_float_salary) {
  EXPECT_EQ(text_of("get_personnel"), "[]");
  const std::string id = ok("save_personnel", {{"p", person("", "Ayşe Kaya")}});
  EXPECT_TRUE(is_ulid(id)) << id;
  // The person was sent with branch "default" and comes back under "main". The exact text also
  // shows the null phone kept and the salary written with a decimal point.
  EXPECT_EQ(text_of("get_personnel"),
            R"([{"id":")" + id +
                R"(","branch_id":"main","full_name":"Ayşe Kaya","role":"Kasiyer",)"
                R"("phone":null,"salary":15000.0,"start_date":"2025-01-01T00:00:00.000Z"}])");
  Json changed = person(id, "Ayşe Demir");
  changed["phone"] = "0555";
  changed["role"] = "Müdür";
  EXPECT_EQ(ok("save_personnel", {{"p", changed}}), id);
  // A single row in the table shows that the resave updated the person in place, although name,
  // role and phone all changed.
  EXPECT_EQ(rows("SELECT full_name, role, phone FROM personnel"), "Ayşe Demir|Müdür|0555\n");

  // Two fields are wrong at once, and the error names the integer in `full_name`, not the text in
  // `salary`. This pins which fault is reported first.
  Json bad = person("", "x");
  bad["full_name"] = 5;
  bad["salary"] = "x";
  EXPECT_EQ(fails("save_personnel", {{"p", bad}}),
            "invalid args `p` for command `save_personnel`: invalid type: integer `5`, expected a string");
  // The salary has the wrong type and the start date is absent. The type error wins, so a missing
  // field is not reported ahead of a bad value.
  Json text_salary = person("", "x");
  text_salary["salary"] = "x";
  text_salary.erase("start_date");
  EXPECT_EQ(fails("save_personnel", {{"p", text_salary}}),
            R"(invalid args `p` for command `save_personnel`: invalid type: string "x", expected f64)");
  // Null does not stand for a salary of zero; it is refused like any other value that is not a
  // number.
  Json bad_salary = person("", "x");
  bad_salary["salary"] = nullptr;
  EXPECT_EQ(fails("save_personnel", {{"p", bad_salary}}),
            "invalid args `p` for command `save_personnel`: invalid type: null, expected f64");

  // The table accepts a person without a role, but the list cannot read one. Role is index 3 after
  // id, branch_id and full_name.
  exec("INSERT INTO personnel (id, branch_id, full_name) VALUES ('raw', 'main', 'Rolsüz')");
  EXPECT_EQ(fails("get_personnel"), "Invalid column type Null at index: 3, name: role");
}

TEST_F(Registers, personnel_payments_get_their_own_id_and_time_and_block_the_delete) {
  // An id that is given is used as it is, so "P1" comes back and links the payments below.
  const std::string id = ok("save_personnel", {{"p", person("P1", "Mehmet")}});
  EXPECT_EQ(text_of("get_personnel_payments", {{"personnelId", id}}), "[]");
  // The clock is read before the first payment, as a lower bound for the stamps that the command
  // writes.
  const util::UtcTime before = util::utc_now();
  EXPECT_EQ(ok("record_personnel_payment", {{"p", payment(id, "SALARY", 15000, "")}}), nullptr);
  EXPECT_EQ(ok("record_personnel_payment", {{"p", payment(id, "ADVANCE", 500.5, nullptr)}}), nullptr);
  const Json list = ok("get_personnel_payments", {{"personnelId", id}});
  ASSERT_EQ(list.size(), 2u);
  // The payment recorded last is listed first. Null and empty notes stay distinct, so neither is
  // turned into the other.
  EXPECT_EQ(list[0]["kind"], "ADVANCE");
  EXPECT_EQ(list[0]["notes"], nullptr);
  EXPECT_EQ(list[1]["kind"], "SALARY");
  EXPECT_EQ(list[1]["notes"], "");
  for (const auto& p : list) {
    EXPECT_TRUE(is_ulid(p["id"].get<std::string>())) << p;
    const std::string at = p["created_at"].get<std::string>();
    // The last six characters are the offset, and "+00:00" is required rather than "Z".
    EXPECT_EQ(at.substr(at.size() - 6), "+00:00") << at;
    auto t = util::parse_utc_time(at);
    ASSERT_TRUE(t.has_value()) << at;
    // Only whole seconds are compared. The sent time in 2000 would fail here, which proves it was
    // not stored.
    EXPECT_GE(t->seconds, before.seconds);
  }
  // The text is searched because a numeric comparison would not tell 15000 from 15000.0.
  EXPECT_NE(
      text_of("get_personnel_payments", {{"personnelId", id}}).find(R"("amount":15000.0,"kind":"SALARY")"),
      std::string::npos);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM expenses"), "0\n");  // a payment touches no other table

  EXPECT_EQ(fails("record_personnel_payment", {{"p", payment("ghost", "BONUS", 1, nullptr)}}),
            "FOREIGN KEY constraint failed");
  // The two payments refer to this person, so the database refuses the delete and both sides stay,
  // as the counts below confirm. The unknown id next to it succeeds because no row is touched.
  EXPECT_EQ(fails("delete_personnel", {{"id", id}}), "FOREIGN KEY constraint failed");
  EXPECT_EQ(ok("delete_personnel", {{"id", "none"}}), nullptr);
  EXPECT_EQ(ok("get_personnel").size(), 1u);
  EXPECT_EQ(ok("get_personnel_payments", {{"personnelId", id}}).size(), 2u);
  // An unknown person gives an empty list, not an error.
  EXPECT_EQ(text_of("get_personnel_payments", {{"personnelId", "none"}}), "[]");
}

TEST_F(Registers, without_any_branch_the_default_branch_is_kept_and_refused) {
  // Foreign keys are switched off only so that branches still referred to can be removed. They
  // must be on again afterwards, or the saves below would be accepted instead of refused.
  exec("PRAGMA foreign_keys = OFF; DELETE FROM users; DELETE FROM branches; PRAGMA foreign_keys = ON;");
  // There is no first branch to put in place of "default", so the sent value reaches the insert
  // and points at nothing.
  EXPECT_EQ(fails("save_personnel", {{"p", person("", "X")}}), "FOREIGN KEY constraint failed");
  EXPECT_EQ(fails("save_expense", {{"expense", expense("", "Kira", "2025-03-01T00:00:00.000Z")}}),
            "FOREIGN KEY constraint failed");
  // The refused save leaves no partial row behind.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM personnel"), "0\n");
}

}  // namespace
}  // namespace tarnik::test
