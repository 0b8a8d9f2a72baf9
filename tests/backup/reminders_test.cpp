// Calendar reminders: the start forms the calendar writes, and passes over a real store with
// a notifier that records what would be shown.
#include <gtest/gtest.h>

#include "backup/fakes.h"
#include "services/services.h"

namespace tarnik::test {
namespace {

using namespace std::chrono;

// Adds the time of day to the date's midnight in UTC, so the machine's time zone plays no part.
// The date parts are not checked here.
sys_seconds utc(int y, int mo, int d, int h, int mi, int s = 0) {
  return sys_days(year_month_day{year(y), month(mo), day(d)}) + hours(h) + minutes(mi) + seconds(s);
}

// The readable forms share one instant: 12:30 at +03:00 and 09:00 at -00:30 are both 09:30 UTC. A
// fraction is cut off, so 42.123456 seconds gives 42.
TEST(Reminders, start_times_read_in_the_calendar_forms_as_utc) {
  const auto nine_thirty = utc(2025, 3, 1, 9, 30);
  struct Case {
    const char* text;
    // nullopt stands for text that must be refused: a date without a time, 30 February, or an
    // offset without its colon.
    std::optional<sys_seconds> expect;
  } cases[] = {
      {"2025-03-01 09:30:00", nine_thirty},
      {"2025-03-01T09:30:00.000Z", nine_thirty},
      {"2025-03-01T09:30:00Z", nine_thirty},
      {"2025-03-01T09:30:00", nine_thirty},
      {"2025-03-01T12:30:00.000+03:00", nine_thirty},
      {"2025-03-01T09:00:00-00:30", nine_thirty},
      {"2025-03-01T09:30:42.123456Z", nine_thirty + seconds(42)},
      {"2025-03-01", std::nullopt},
      {"2025-02-30 09:30:00", std::nullopt},
      {"2025-03-01T09:30:00+0300", std::nullopt},
      {"yarın 09:30", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(services::parse_start_time(c.text), c.expect) << c.text;
}

// Records each attempt, even one answered with false. The notifier holds a pointer to this object,
// so it is declared ahead of the Reminders that uses it and outlives it.
struct Shown {
  std::vector<std::pair<std::string, std::string>> items;
  bool ok = true;
  services::Notifier notifier() {
    return [this](const std::string& t, const std::string& b) {
      items.emplace_back(t, b);
      return ok;
    };
  }
};

TEST(Reminders, an_event_is_announced_once_during_its_start_minute_and_only_for_the_administrator) {
  Store store;
  // Lets events be inserted without first creating a row for each user they name.
  store.exec("PRAGMA foreign_keys = OFF");
  store.exec(
      "INSERT INTO calendar_events (id, user_id, title, description, start_time, end_time, kind) VALUES "
      "('e1', 'admin', 'Tedarikçi toplantısı', NULL, '2025-03-01T09:30:00.000Z', '2025-03-01T10:00:00.000Z', "
      "'MEETING'),"
      "('e2', 'admin', 'Ali & Veli <servis>', NULL, '2025-03-01 09:30:00', '2025-03-01 10:00:00', 'SERVICE'),"
      "('e3', 'staff1', 'Başkasının işi', NULL, '2025-03-01T09:30:00Z', '2025-03-01T10:00:00Z', 'MEETING'),"
      "('e4', 'admin', 'Sonra', NULL, '2025-03-01T09:31:00Z', '2025-03-01T10:00:00Z', 'DEADLINE'),"
      "('e5', 'admin', 'Bozuk', NULL, 'yarın', 'yarın', 'DEADLINE')");
  Shown shown;
  services::Reminders reminders(handle_of(store), shown.notifier());

  // One second before the start minute nothing is due yet.
  EXPECT_TRUE(reminders.pass(utc(2025, 3, 1, 9, 29, 59)).empty());
  // Late in the start minute still counts; both start forms are read.
  EXPECT_EQ(reminders.pass(utc(2025, 3, 1, 9, 30, 45)),
            (std::vector<std::string>{"Tedarikçi toplantısı", "Ali & Veli <servis>"}));
  ASSERT_EQ(shown.items.size(), 2u);
  EXPECT_EQ(shown.items[0].first, "Tarnik Hatırlatıcı");
  // A second pass in the same minute shows nothing again.
  EXPECT_TRUE(reminders.pass(utc(2025, 3, 1, 9, 30, 59)).empty());
  EXPECT_EQ(reminders.pass(utc(2025, 3, 1, 9, 31, 10)), (std::vector<std::string>{"Sonra"}));
  EXPECT_TRUE(reminders.pass(utc(2025, 3, 1, 9, 32, 10)).empty());
  // Three calls over all passes: the event of staff1 and the one with the unreadable start never
  // reached the notifier, and the latter did not hold up the others.
  EXPECT_EQ(shown.items.size(), 3u);
}

TEST(Reminders, a_notification_that_cannot_be_shown_is_dropped_and_a_poisoned_lock_skips_the_pass) {
  Store store;
  store.exec("PRAGMA foreign_keys = OFF");
  store.exec(
      "INSERT INTO calendar_events (id, user_id, title, description, start_time, end_time, kind) VALUES "
      "('e1', 'admin', 'Bir', NULL, '2025-03-01T09:30:00.000Z', '2025-03-01T10:00:00.000Z', 'MEETING'),"
      "('e2', 'admin', 'İki', NULL, '2025-03-01T09:30:00.000Z', '2025-03-01T10:00:00.000Z', 'MEETING')");
  Shown shown;
  shown.ok = false;
  auto db = handle_of(store);
  services::Reminders reminders(db, shown.notifier());
  // The pass lists just the titles whose notifier call returned true, so two failed attempts give
  // an empty list.
  EXPECT_TRUE(reminders.pass(utc(2025, 3, 1, 9, 30, 5)).empty());
  EXPECT_EQ(shown.items.size(), 2u);  // both were tried, in start order
  EXPECT_EQ(shown.items[1].second, "İki");

  // A new object has no memory of the two events, so having tried them before cannot be why the
  // next pass is quiet.
  services::Reminders fresh(db, shown.notifier());
  try {
    auto g = db->lock();
    throw 1;
  } catch (int) {
  }
  EXPECT_TRUE(fresh.pass(utc(2025, 3, 1, 9, 30, 6)).empty());
  // The notifier still answers false, so the empty list alone would prove little. The unchanged
  // count shows that it was not called.
  EXPECT_EQ(shown.items.size(), 2u);
}

}  // namespace
}  // namespace tarnik::test
