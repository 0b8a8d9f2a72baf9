// The UTF-8 decoder that the settings reader and the Windows-1254 codec share.
#include "util/utf8.h"

#include <gtest/gtest.h>

namespace tarnik {
namespace {

TEST(Utf8, each_sequence_gives_its_code_point_or_its_maximal_subpart_and_shape) {
  struct Case {
    const char* name;
    std::string bytes;
    char32_t cp;
    // size is how many bytes the decoder steps over, announced is the length the lead byte
    // promises, or 0 if it cannot lead, and shaped is how many bytes follow the
    // lead-and-continuation pattern. For E0 80 80 the pattern is complete, so announced and shaped
    // are 3, but 80 may not follow E0, so size is 1.
    std::size_t size, announced, shaped;
    bool ok;
  } cases[] = {
      {"ascii", "A", U'A', 1, 1, 1, true},
      {"two bytes", "\xC5\x9F", U'ş', 2, 2, 2, true},
      {"three bytes", "\xE2\x82\xBA", U'₺', 3, 3, 3, true},
      {"four bytes", "\xF0\x9F\x98\x80", U'😀', 4, 4, 4, true},
      {"a continuation byte cannot lead", "\x80", 0xFFFD, 1, 0, 0, false},
      {"C0 and C1 only make overlongs", "\xC1\xBF", 0xFFFD, 1, 0, 0, false},
      {"cut short by the end", "\xE2\x82", 0xFFFD, 2, 3, 2, false},
      {"cut short by an ASCII byte", "\xF0\x9F\x41", 0xFFFD, 2, 4, 2, false},
      {"overlong three bytes: full shape, subpart of one", "\xE0\x80\x80", 0xFFFD, 1, 3, 3, false},
      {"a surrogate", "\xED\xA0\x80", 0xFFFD, 1, 3, 3, false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0xFFFD, 1, 4, 4, false},
  };
  for (const auto& c : cases) {
    const util::Utf8Sequence u = util::decode_utf8(c.bytes, 0);
    EXPECT_EQ(u.cp, c.cp) << c.name;
    EXPECT_EQ(u.size, c.size) << c.name;
    EXPECT_EQ(u.announced, c.announced) << c.name;
    EXPECT_EQ(u.shaped, c.shaped) << c.name;
    EXPECT_EQ(u.ok, c.ok) << c.name;
  }
}

TEST(Utf8, encoding_a_decoded_code_point_gives_the_same_bytes) {
  // Covers all four sequence lengths, ending with U+10FFFF, the highest code point there is.
  for (std::string s : {"A", "\xC5\x9F", "\xE2\x82\xBA", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"}) {
    std::string out;
    util::append_utf8(out, util::decode_utf8(s, 0).cp);
    EXPECT_EQ(out, s);
  }
}

}  // namespace
}  // namespace tarnik
