// The ids and time stamps the store writes, and the password helpers behind sign-in.
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "store_fixture.h"
#include "support/clock.h"
#include "util/crypto.h"
#include "util/time.h"
#include "util/ulid.h"

namespace tarnik::test {
namespace {

// The 48-bit millisecond time at the front of a ULID.
std::uint64_t ulid_millis(const std::string& id) {
  static const std::string alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::uint64_t v = 0;
  for (size_t i = 0; i < 10; ++i) v = (v << 5) | alphabet.find(id[i]);
  return v;
}

std::int64_t system_millis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST(Ids, ulids_are_26_crockford_characters_that_carry_the_time_and_do_not_repeat) {
  const auto before = system_millis();
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = util::new_ulid();
    ASSERT_EQ(id.size(), 26u);
    ASSERT_EQ(id.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ"), std::string::npos) << id;
    ASSERT_LE(id[0], '7') << id;  // 128 bits: the first character holds 3 of them
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
  const std::string first = util::new_ulid();
  const auto ms = static_cast<std::int64_t>(ulid_millis(first));
  EXPECT_GE(ms, before);
  EXPECT_LE(ms, before + 60000);
  // A later millisecond sorts after: one made once the clock has passed the first's.
  ASSERT_TRUE(eventually([&] { return system_millis() > ms; })) << "the clock stood still";
  const std::string later = util::new_ulid();
  EXPECT_GT(static_cast<std::int64_t>(ulid_millis(later)), ms) << later;
  EXPECT_LT(first, later);
}

TEST(Ids, time_stamps_are_utc_rfc3339_that_sqlite_reads_as_today) {
  TempDir tmp;
  auto d = open_store(tmp.path());
  const std::string now = util::utc_stamp();
  EXPECT_TRUE(now.size() == 25 || now.size() == 29 || now.size() == 32 || now.size() == 35) << now;
  EXPECT_EQ(now[10], 'T');
  EXPECT_EQ(now.substr(now.size() - 6), "+00:00");
  EXPECT_EQ(scalar(d, "SELECT date('" + now + "') = date('now')"), "1") << now;
  EXPECT_EQ(scalar(d, "SELECT abs(strftime('%s', '" + now + "') - strftime('%s', 'now')) < 5"), "1") << now;
}

// The tests of this binary run on one pinned day: the program's stamps and the engine's 'now'
// read the same clock, so a run that crosses midnight compares no stamp with the next day.
TEST(Ids, the_program_and_the_engine_read_one_pinned_day) {
  TempDir tmp;
  auto d = open_store(tmp.path());
  EXPECT_EQ(util::utc_stamp().substr(0, 10), today());
  EXPECT_EQ(scalar(d, "SELECT date('now')"), today());
  EXPECT_EQ(scalar(d, "SELECT date(CURRENT_TIMESTAMP)"), today());
  EXPECT_EQ(
      scalar(d, "SELECT abs(strftime('%s', 'now') - " + std::to_string(util::utc_now().seconds) + ") < 5"),
      "1");
}

TEST(Passwords, hashes_are_salted_argon2id_and_only_the_right_password_verifies) {
  auto a = util::hash_password("plover58");
  auto b = util::hash_password("plover58");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(*a, *b);  // salted
  EXPECT_EQ(a->rfind("$argon2id$", 0), 0u) << *a;
  EXPECT_TRUE(util::verify_password("plover58", *a));
  EXPECT_FALSE(util::verify_password("plover59", *a));
  EXPECT_FALSE(util::verify_password("plover58", "plover58"));
  EXPECT_FALSE(util::verify_password("", ""));

  EXPECT_TRUE(util::constant_time_equal("abc", "abc"));
  EXPECT_TRUE(util::constant_time_equal("", ""));
  EXPECT_FALSE(util::constant_time_equal("abc", "abd"));
  EXPECT_FALSE(util::constant_time_equal("abc", "abcd"));
  EXPECT_FALSE(util::constant_time_equal("", "a"));
}

}  // namespace
}  // namespace tarnik::test
