// The stamps the parties' data layer writes and the start-time forms it reads.
#include <gtest/gtest.h>

#include "util/time.h"

namespace tarnik::test {
namespace {

using util::UtcTime;

// Checks the two directions of the time helper: seconds and nanoseconds written as a stamp, and
// text read back into the same pair. Most cases share this one instant, so a wrong digit or offset
// stands out. The stamps must also sort as text in time order, since the data layer's tests
// compare them as strings. Text that is no valid time must give an empty result.
constexpr std::int64_t k20250314_073005 = 1741937405;  // 2025-03-14T07:30:05Z

// The fraction has 0, 3, 6 or 9 digits, the shortest group that loses nothing. So 100000000 ns is
// written .100 and not .1, and 1000 ns needs six digits, .000001.
TEST(UtcTime, stamps_carry_the_fewest_exact_fraction_digits_and_the_offset_plus_zero) {
  struct Case {
    std::int32_t nanos;
    const char* text;
  } cases[] = {{0, "2025-03-14T07:30:05+00:00"},
               {123000000, "2025-03-14T07:30:05.123+00:00"},
               {100000000, "2025-03-14T07:30:05.100+00:00"},
               {123456000, "2025-03-14T07:30:05.123456+00:00"},
               {1000, "2025-03-14T07:30:05.000001+00:00"},
               {123456789, "2025-03-14T07:30:05.123456789+00:00"},
               {1, "2025-03-14T07:30:05.000000001+00:00"}};
  for (const auto& c : cases) EXPECT_EQ(util::format_utc_stamp({k20250314_073005, c.nanos}), c.text);
  EXPECT_EQ(util::format_utc_stamp({0, 0}), "1970-01-01T00:00:00+00:00");
  // A leap day in a century year: 2000 is divisible by 400, so February has 29 days.
  EXPECT_EQ(util::format_utc_stamp({951782400, 0}), "2000-02-29T00:00:00+00:00");
}

// Differing lengths still sort correctly because "+" comes before "." and before the digits in
// ASCII. So "05+00:00" is less than "05.000000001", and ".123+00:00" is less than ".123000001".
TEST(UtcTime, stamps_sort_as_text_in_time_order_within_one_second) {
  // The values must stay ascending, because each stamp is compared with the one before it. They
  // cross the borders between digit groups, such as 999999 to 1000000, where nine digits shrink to
  // three.
  const std::int32_t nanos[] = {0, 1, 1000, 999999, 1000000, 123000000, 123000001, 123456000, 999999999};
  std::string prev;
  for (auto n : nanos) {
    const std::string s = util::format_utc_stamp({k20250314_073005, n});
    if (!prev.empty()) {
      EXPECT_LT(prev, s);
    }
    prev = s;
  }
  // The last stamp, .999999999, must still sort before the next whole second, which has no
  // fraction.
  EXPECT_LT(prev, util::format_utc_stamp({k20250314_073005 + 1, 0}));
}

TEST(UtcTime, start_times_read_in_every_listed_form_as_the_same_instant) {
  const UtcTime at{k20250314_073005, 0};
  // A text without a zone counts as UTC, and an offset is subtracted: 10:30:05+03:00 and
  // 04:30:05-03:00 are both 07:30:05. The separator may be T, t or a space, and the z may be
  // small.
  for (const char* t : {"2025-03-14T07:30:05.000Z", "2025-03-14T07:30:05Z", "2025-03-14 07:30:05",
                        "2025-03-14T07:30:05", "2025-03-14 07:30:05Z", "2025-03-14T10:30:05+03:00",
                        "2025-03-14T04:30:05-03:00", "2025-03-14T07:30:05+00:00", "2025-03-14t07:30:05z"}) {
    auto p = util::parse_utc_time(t);
    ASSERT_TRUE(p.has_value()) << t;
    EXPECT_EQ(*p, at) << t;
  }
  // The fraction is scaled to nanoseconds, so .5 gives 500000000. Of the twelve digits in the next
  // case, only the first nine count.
  EXPECT_EQ(util::parse_utc_time("2025-03-14T07:30:05.5Z"), (UtcTime{k20250314_073005, 500000000}));
  EXPECT_EQ(util::parse_utc_time("2025-03-14 07:30:05.123456789123"), (UtcTime{k20250314_073005, 123456789}));
  // Subtracting three hours from 00:30 must borrow from the date and gives 21:30 on March 13.
  EXPECT_EQ(util::parse_utc_time("2025-03-14T00:30:00+03:00"),
            (UtcTime{1741901400, 0}));  // the day before in UTC
}

TEST(UtcTime, other_shapes_and_impossible_dates_read_as_nothing) {
  // Among these are a date alone, a time without seconds, a dot without digits, an offset without
  // minutes and a trailing space. February 29 in 2025, month 13, April 31 and hour 24 have the
  // right shape but no valid value.
  for (const char* t :
       {"", "2025-03-14", "2025-03-14T07:30", "2025-03-14T07:30:05.", "2025-03-14T07:30:05+03",
        "2025-03-14T07:30:05 ", "2025-02-29T00:00:00Z", "2025-13-01T00:00:00Z", "2025-04-31 00:00:00",
        "2025-03-14T24:00:00Z", "14.03.2025 07:30:05", "2025-03-14X07:30:05", "20250314"}) {
    EXPECT_FALSE(util::parse_utc_time(t).has_value()) << t;
  }
  // The same day in a leap year is accepted, so the refusal above comes from the calendar and not
  // from the day number.
  EXPECT_TRUE(util::parse_utc_time("2024-02-29T00:00:00Z").has_value());
}

}  // namespace
}  // namespace tarnik::test
