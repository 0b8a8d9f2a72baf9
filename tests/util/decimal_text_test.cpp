// The one number formatter and the ASCII word helpers. The formatter must write what printf
// writes in the "C" locale, which the receipt's layout and the terminals' forms were made for.
#include "util/decimal_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "util/ascii.h"

namespace tarnik {
namespace {

std::string c_printf(const char* format, double v, int decimals) {
  char buf[1600];
  const int n = std::snprintf(buf, sizeof buf, format, decimals, v);
  return std::string(buf, static_cast<std::size_t>(n));
}

// Values where rounding or layout goes wrong first: exact ties (to even), values just beside a
// tie, negative zero, carries through every digit, the widths' edges, the extremes.
const double kEdgeValues[] = {
    0.0,      -0.0,     0.125,        0.375,      2.5,    0.005,     0.015,         0.025,
    2.675,    1.005,    1.115,        -0.125,     -0.004, -0.005,    0.995,         9.995,
    99.995,   999.995,  303.6,        1234.5,     12.25,  0.1 + 0.2, 19.99,         1e7,
    99999.99, 9999.995, 12345.67,     1e15 + 0.3, 1e21,   1e22,      123456789.125, DBL_MAX,
    -DBL_MAX, DBL_MIN,  DBL_TRUE_MIN, 4.35,       0.045,  1.0 / 3.0, 2.0 / 3.0,     5e-3,
};

TEST(DecimalText, fixed_text_is_the_c_locales_printf_byte_for_byte) {
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  std::mt19937_64 gen(20250115);
  std::vector<double> values(std::begin(kEdgeValues), std::end(kEdgeValues));
  std::uniform_real_distribution<double> money(-100000, 100000);
  std::uniform_int_distribution<std::uint64_t> bits;
  for (int i = 0; i < 4000; ++i) {
    values.push_back(money(gen));
    // Prices with a cent and a half: many are ties or one ulp beside one.
    values.push_back(std::round(money(gen) * 1000) / 1000);
    double any;
    const std::uint64_t b = bits(gen);
    std::memcpy(&any, &b, sizeof any);
    if (std::isfinite(any)) values.push_back(any);
  }
  for (double v : values) {
    for (int d : {0, 1, 2, 3, 6}) ASSERT_EQ(util::fixed_text(v, d), c_printf("%.*f", v, d)) << v << " " << d;
    // The receipt line's three columns.
    using util::Pad;
    ASSERT_EQ(util::fixed_text(v, 2, 8, Pad::Right), c_printf("%-8.*f", v, 2)) << v;
    ASSERT_EQ(util::fixed_text(v, 2, 7, Pad::Left), c_printf("%7.*f", v, 2)) << v;
    ASSERT_EQ(util::fixed_text(v, 2, 8, Pad::Left), c_printf("%8.*f", v, 2)) << v;
  }
  EXPECT_EQ(util::fixed_text(0.125, 2), "0.12");
  EXPECT_EQ(util::fixed_text(-0.0, 2), "-0.00");
  EXPECT_EQ(util::fixed_text(1234.5, 2, 7, util::Pad::Left), "1234.50");
  EXPECT_EQ(util::fixed_text(123456789.5, 2, 8, util::Pad::Left), "123456789.50");  // kept whole
  EXPECT_EQ(util::fixed_text(std::numeric_limits<double>::infinity(), 2), "inf");
  EXPECT_EQ(util::fixed_text(-std::numeric_limits<double>::infinity(), 2, 7, util::Pad::Left), "   -inf");
  EXPECT_EQ(util::fixed_text(std::numeric_limits<double>::quiet_NaN(), 2), "nan");
}

TEST(DecimalText, shortest_text_reads_back_as_the_same_value_in_plain_notation) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {12.5, "12.5"},      {100, "100"},     {0.1 + 0.2, "0.30000000000000004"},
      {-0.0, "-0"},        {303.6, "303.6"}, {1e21, "1000000000000000000000"},
      {5e-7, "0.0000005"},
  };
  for (const auto& c : cases) EXPECT_EQ(util::shortest_text(c.v), c.text) << c.v;
  const std::string tiny = util::shortest_text(DBL_TRUE_MIN);
  EXPECT_EQ(tiny, "0." + std::string(323, '0') + "5");
  EXPECT_EQ(util::shortest_text(DBL_MAX).size(), 309u);
}

TEST(AsciiWords, case_and_classes_follow_ascii_alone) {
  EXPECT_EQ(util::ascii_upper("com3 /dev/ttyS0 iı"), "COM3 /DEV/TTYS0 Iı");
  EXPECT_EQ(util::ascii_lower("Content-TYPE İI"), "content-type İi");
  EXPECT_TRUE(util::ascii_iequals("LocalHost", "localhost"));
  EXPECT_FALSE(util::ascii_iequals("localhost", "localhos"));
  EXPECT_FALSE(util::ascii_iequals("İ", "i"));
  EXPECT_TRUE(util::ascii_istarts_with("/dev/pts/3", "/DEV/"));
  EXPECT_TRUE(util::ascii_istarts_with("Comet 80", "COM"));
  EXPECT_FALSE(util::ascii_istarts_with("CO", "COM"));
  int alnum = 0, digits = 0;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    alnum += util::ascii_is_alnum(c);
    digits += util::ascii_is_digit(c);
    if (b >= 0x80) {
      EXPECT_EQ(util::ascii_lower(c), c) << b;
    }
  }
  EXPECT_EQ(alnum, 62);
  EXPECT_EQ(digits, 10);
}

}  // namespace
}  // namespace tarnik
