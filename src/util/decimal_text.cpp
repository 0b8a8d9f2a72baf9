#include "util/decimal_text.h"

#include <algorithm>
#include <cfloat>
#include <charconv>

namespace tarnik::util {
namespace {

constexpr int kMaxDecimals = 30;
// The longest plain text of a double: a sign, 309 whole digits, the point and the decimals (at
// most 324 in the shortest form, of the smallest subnormal).
constexpr std::size_t kBuffer = 1 + (DBL_MAX_10_EXP + 1) + 1 + 330;

}  // namespace

std::string fixed_text(double v, int decimals) {
  char buf[kBuffer];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed,
                               std::clamp(decimals, 0, kMaxDecimals));
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

std::string fixed_text(double v, int decimals, int width, Pad pad) {
  std::string s = fixed_text(v, decimals);
  const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
  if (s.size() >= w) return s;
  if (pad == Pad::Left) return std::string(w - s.size(), ' ') + s;
  s.append(w - s.size(), ' ');
  return s;
}

std::string shortest_text(double v) {
  char buf[kBuffer];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

}  // namespace tarnik::util
