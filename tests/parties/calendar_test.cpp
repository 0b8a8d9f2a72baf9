// Calendar events and the coming hour's events.
#include "parties_fixture.h"
#include "util/time.h"

namespace tarnik::test {
namespace {

// Stores calendar events through the save command and reads them back in two ways: as a user's
// full list and as the events of the coming hour. The edges of that hour are tested by passing a
// fixed time to the database method, and the command itself is tested once against the real clock.
// Start times are kept as the text that was sent and are read as times only when looking for
// upcoming events. A second user, added for each test, shows that lists stay separate.
constexpr std::int64_t k0730 = 1741937400;  // 2025-03-14T07:30:00Z

class Calendar : public PartiesStore {
 protected:
  // The base set-up must run first, since the insert needs its database. The user "u2" has to
  // exist because an event's user_id is a foreign key.
  void SetUp() override {
    PartiesStore::SetUp();
    exec(
        "INSERT INTO users (id, branch_id, role_id, username, password_hash, full_name) "
        "VALUES ('u2', 'main', 'staff', 'kasiyer', 'x', 'Kasiyer')");
  }
  static Json event(const std::string& id, const std::string& user, const std::string& title,
                    const std::string& start) {
    return {{"id", id},
            {"user_id", user},
            {"title", title},
            {"description", nullptr},
            {"start_time", start},
            {"end_time", start},
            {"kind", "MEETING"}};
  }
  // The assertion ends only this helper when a save fails, not the test that called it.
  void add(const std::string& id, const std::string& user, const std::string& title,
           const std::string& start) {
    ASSERT_EQ(ok("save_calendar_event", {{"ev", event(id, user, title, start)}}), nullptr);
  }
  // Takes the current time as an argument, so the edges can be tested to the second. A failed
  // query is reported and gives an empty list.
  std::vector<std::string> upcoming_at(const std::string& user, std::int64_t now) {
    auto r = with_db([&](db::Database& d) { return d.get_upcoming_events_at(user, now); });
    EXPECT_TRUE(r.ok()) << r.error();
    std::vector<std::string> titles;
    if (r)
      for (const auto& e : *r) titles.push_back(e.title);
    return titles;
  }
  // The form the calendar screen stores: milliseconds and "Z".
  static std::string screen_form(std::int64_t seconds) {
    std::string s = util::format_utc_stamp({seconds, 0});
    // Cuts the six characters of the offset "+00:00" and adds the screen's ending: 07:30:00+00:00
    // becomes 07:30:00.000Z.
    return s.substr(0, s.size() - 6) + ".000Z";
  }
};

TEST_F(Calendar, an_event_is_upcoming_from_an_hour_before_through_its_whole_start_minute) {
  add("e1", "admin", "Toplantı", "2025-03-14T07:30:00.000Z");
  // The two edges differ. An event comes in exactly 3600 seconds before its start, and it stays
  // until the minute of its start is over: at 07:30:59 it is still due, at 07:31:00 it is gone.
  struct Case {
    const char* clock;
    std::int64_t now;
    bool due;
  } cases[] = {{"06:29:59", k0730 - 3601, false}, {"06:30:00", k0730 - 3600, true},
               {"07:00:00", k0730 - 1800, true},  {"07:30:00", k0730, true},
               {"07:30:01", k0730 + 1, true},     {"07:30:59", k0730 + 59, true},
               {"07:31:00", k0730 + 60, false},   {"08:30:00", k0730 + 3600, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(upcoming_at("admin", c.now).size(), c.due ? 1u : 0u) << c.clock;
  }
}

TEST_F(Calendar, starts_in_every_form_are_compared_as_times_and_come_earliest_first) {
  const std::int64_t now = k0730 - 1800;  // 07:00:00Z
  // The events are added out of time order, so a result in storage order would fail. The titles
  // carry the start in UTC and show which event came back.
  add("a", "admin", "07:40 Z", "2025-03-14T07:40:00Z");
  add("b", "admin", "07:20 screen", "2025-03-14T07:20:00.000Z");
  add("c", "admin", "07:10 blank", "2025-03-14 07:10:00");
  // 10:05 at +03:00 is 07:05 UTC, so this comes first, although as plain text it would sort behind
  // the others of that day.
  add("d", "admin", "07:05 +03:00", "2025-03-14T10:05:00+03:00");
  add("e", "admin", "07:15:30.25", "2025-03-14T07:15:30.250Z");
  add("f", "admin", "08:00:00 edge", "2025-03-14 08:00:00");
  // Two minutes before now, so its start minute is over. The next event misses the far edge,
  // 08:00:00, by one second.
  add("g", "admin", "06:58 past", "2025-03-14T06:58:00.000Z");
  add("h", "admin", "08:00:01 late", "2025-03-14T08:00:01Z");
  // Text that is no time, and a date without a time, can be stored but do not count as upcoming.
  add("i", "admin", "text", "yarın sabah");
  add("j", "admin", "date only", "2025-03-14");
  add("k", "u2", "other user", "2025-03-14T07:10:00.000Z");
  // A start without a zone is read as UTC. Read as +03:00 it would be 04:30 UTC and drop out.
  add("l", "admin", "07:30 local +03:00 text as UTC", "2025-03-14T07:30:00");
  EXPECT_EQ(upcoming_at("admin", now),
            (std::vector<std::string>{"07:05 +03:00", "07:10 blank", "07:15:30.25", "07:20 screen",
                                      "07:30 local +03:00 text as UTC", "07:40 Z", "08:00:00 edge"}));
  EXPECT_EQ(upcoming_at("u2", now), (std::vector<std::string>{"other user"}));
  EXPECT_TRUE(upcoming_at("nobody", now).empty());
}

TEST_F(Calendar, the_command_answers_the_coming_hour_of_the_real_clock) {
  // The command reads the clock itself a little later, so the offsets keep well away from the
  // edges: 300 and 600 seconds ahead are inside, 120 seconds ago is more than a full minute past,
  // and 7200 is beyond the hour.
  const std::int64_t now = util::utc_now().seconds;
  add("soon", "admin", "Yakında", screen_form(now + 600));
  // The first 19 characters are date and time without the offset, and index 10 is the "T",
  // replaced here by a blank. This event is added second but must be listed first.
  add("sooner", "admin", "Daha yakın",
      util::format_utc_stamp({now + 300, 0}).substr(0, 19).replace(10, 1, " "));
  add("past", "admin", "Geçti", screen_form(now - 120));
  add("later", "admin", "Sonra", screen_form(now + 7200));
  add("theirs", "u2", "Başkasının", screen_form(now + 600));
  const Json up = ok("get_upcoming_events", {{"userId", "admin"}});
  ASSERT_EQ(up.size(), 2u) << up;
  EXPECT_EQ(up[0]["id"], "sooner");
  EXPECT_EQ(up[1]["id"], "soon");
  // The argument key is userId. The spelling user_id, used inside an event, is not accepted in its
  // place.
  EXPECT_EQ(
      fails("get_upcoming_events", {{"user_id", "admin"}}),
      "invalid args `userId` for command `get_upcoming_events`: command get_upcoming_events missing required "
      "key userId");
}

TEST_F(Calendar, events_list_per_user_in_storage_order_and_a_resave_replaces_the_row) {
  EXPECT_EQ(text_of("get_calendar_events", {{"userId", "admin"}}), "[]");
  // The empty id must be replaced by a new ULID, which is read from the list because this save
  // answers null.
  add("", "admin", "Yeni", "2025-03-14T07:30:00.000Z");
  add("e2", "admin", "İkinci", "2025-03-15T07:30:00.000Z");
  add("e3", "u2", "Başkası", "2025-03-15T07:30:00.000Z");
  Json list = ok("get_calendar_events", {{"userId", "admin"}});
  ASSERT_EQ(list.size(), 2u);
  const std::string first = list[0]["id"].get<std::string>();
  EXPECT_TRUE(is_ulid(first)) << first;

  // Saving under the first event's id must not add a row. The changed event is then expected
  // behind e2, in the place of a new row.
  Json edited = event(first, "admin", "Düzenlendi", "2025-03-16 09:00:00");
  edited["description"] = "";
  edited["end_time"] = "2025-03-16 08:00:00";  // an end before the start is kept
  edited["kind"] = "DEADLINE";
  ASSERT_EQ(ok("save_calendar_event", {{"ev", edited}}), nullptr);
  EXPECT_EQ(
      text_of("get_calendar_events", {{"userId", "admin"}}),
      R"([{"id":"e2","user_id":"admin","title":"İkinci","description":null,"start_time":"2025-03-15T07:30:00.000Z",)"
      R"("end_time":"2025-03-15T07:30:00.000Z","kind":"MEETING"},{"id":")" +
          first +
          R"(","user_id":"admin","title":"Düzenlendi","description":"","start_time":"2025-03-16 09:00:00",)"
          R"("end_time":"2025-03-16 08:00:00","kind":"DEADLINE"}])");

  // An unknown id answers null just like a real delete, so the counts below show what went: one of
  // admin's events and none of u2's.
  EXPECT_EQ(ok("delete_calendar_event", {{"id", "e2"}}), nullptr);
  EXPECT_EQ(ok("delete_calendar_event", {{"id", "none"}}), nullptr);
  EXPECT_EQ(ok("get_calendar_events", {{"userId", "admin"}}).size(), 1u);
  EXPECT_EQ(ok("get_calendar_events", {{"userId", "u2"}}).size(), 1u);
}

TEST_F(Calendar, an_unknown_user_or_a_null_start_is_refused_and_nothing_is_stored) {
  // The user is checked by the database's foreign key, so this error is SQLite's own text.
  EXPECT_EQ(fails("save_calendar_event", {{"ev", event("", "ghost", "X", "2025-03-14T07:30:00.000Z")}}),
            "FOREIGN KEY constraint failed");
  Json extra = event("E9", "admin", "küçük", "2025-03-14T07:30:00.000Z");
  extra["Title"] = "BÜYÜK";  // an unknown key is skipped
  ASSERT_EQ(ok("save_calendar_event", {{"ev", extra}}), nullptr);
  EXPECT_EQ(rows("SELECT title FROM calendar_events WHERE id = 'E9'"), "küçük\n");
  // Empties the table so that the count of 0 below speaks for the refused save alone.
  exec("DELETE FROM calendar_events");
  Json bad = event("", "admin", "X", "2025-03-14T07:30:00.000Z");
  // A null start is refused while the arguments are read. A null description, as event() sends it,
  // is accepted.
  bad["start_time"] = nullptr;
  EXPECT_EQ(fails("save_calendar_event", {{"ev", bad}}),
            "invalid args `ev` for command `save_calendar_event`: invalid type: null, expected a string");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM calendar_events"), "0\n");
  add("mine", "u2", "Randevu", "2025-03-14T07:30:00.000Z");
  // An event of the user is enough to block deleting that user.
  EXPECT_EQ(fails("delete_user", {{"id", "u2"}}), "FOREIGN KEY constraint failed");
}

}  // namespace
}  // namespace tarnik::test
