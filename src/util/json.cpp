#include "util/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tarnik {

namespace {
std::string format_float(double d) {
  // Shortest text that reads back to the same double, with a ".0" for whole numbers.
  if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e16) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", d);
    return buf;
  }
  return Json(d).dump();
}
}  // namespace

std::string describe_json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + format_float(v.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + v.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "bytes";
  }
}

std::string dump_json(const OJson& v) { return v.dump(-1, ' ', false, OJson::error_handler_t::replace); }
std::string dump_json(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace tarnik

namespace tarnik {

namespace {

// Length of the well-formed UTF-8 sequence starting at s[i] (a byte >= 0x80), or 0.
size_t utf8_sequence(std::string_view s, size_t i) {
  auto at = [&](size_t k) -> unsigned {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
  };
  auto cont = [](unsigned b, unsigned lo = 0x80, unsigned hi = 0xBF) { return b >= lo && b <= hi; };
  const unsigned c = at(0);
  if (c >= 0xC2 && c <= 0xDF) return cont(at(1)) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return cont(at(1), lo, hi) && cont(at(2)) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return cont(at(1), lo, hi) && cont(at(2)) && cont(at(3)) ? 4 : 0;
  }
  return 0;
}

// True when none of the eight bytes needs a look: no control byte, quote, backslash or
// byte >= 0x80.
bool plain8(std::uint64_t x) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  auto has_zero = [&](std::uint64_t v) { return (v - ones) & ~v; };
  const std::uint64_t t =
      ((x - ones * 0x20) & ~x) | has_zero(x ^ (ones * '"')) | has_zero(x ^ (ones * '\\')) | x;
  return (t & highs) == 0;
}

}  // namespace

char* put_json_string(char* p, std::string_view s) {
  const char* in = s.data();
  const size_t n = s.size();
  *p++ = '"';
  // Copied as it is read: the room (six bytes a byte) always holds a whole block of eight.
  for (size_t i = 0; i < n;) {
    if (i + 8 <= n) {
      std::uint64_t x;
      std::memcpy(&x, in + i, 8);
      if (plain8(x)) {
        std::memcpy(p, &x, 8);
        p += 8;
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(in[i]);
    if (c >= 0x80) {
      const size_t k = utf8_sequence(s, i);
      if (k == 0) return nullptr;
      for (size_t j = 0; j < k; ++j) *p++ = in[i + j];
      i += k;
      continue;
    }
    ++i;
    if (c >= 0x20 && c != '"' && c != '\\') {
      *p++ = static_cast<char>(c);
      continue;
    }
    *p++ = '\\';
    switch (c) {
      case '\b':
        *p++ = 'b';
        break;
      case '\t':
        *p++ = 't';
        break;
      case '\n':
        *p++ = 'n';
        break;
      case '\f':
        *p++ = 'f';
        break;
      case '\r':
        *p++ = 'r';
        break;
      case '"':
      case '\\':
        *p++ = static_cast<char>(c);
        break;
      default: {
        static constexpr char hex[] = "0123456789abcdef";
        std::memcpy(p, "u00", 3);
        p[3] = hex[c >> 4];
        p[4] = hex[c & 0xF];
        p += 5;
      }
    }
  }
  *p++ = '"';
  return p;
}

char* put_json_number(char* p, double d) {
  if (!std::isfinite(d)) {
    std::memcpy(p, "null", 4);
    return p + 4;
  }
  // A whole number under 1e15 (not -0.0) is its digits and ".0" in the writer's form; the
  // integer formatter writes them several times faster than the shortest-digits search.
  if (std::fabs(d) < 1e15 && d == std::trunc(d) && !(d == 0 && std::signbit(d))) {
    p = std::to_chars(p, p + 24, static_cast<std::int64_t>(d)).ptr;
    std::memcpy(p, ".0", 2);
    return p + 2;
  }
  return nlohmann::detail::to_chars(p, p + kJsonNumberRoom, d);
}

void append_json_string(std::string& out, std::string_view s) {
  const size_t start = out.size();
  out.resize(start + json_string_room(s.size()));
  char* end = put_json_string(out.data() + start, s);
  if (!end) {
    // Not well-formed: the writer's own replacement rules are not worth copying.
    out.resize(start);
    out += dump_json(OJson(std::string(s)));
    return;
  }
  out.resize(static_cast<size_t>(end - out.data()));
}

void append_json_number(std::string& out, double d) {
  char buf[kJsonNumberRoom];
  out.append(buf, static_cast<size_t>(put_json_number(buf, d) - buf));
}

}  // namespace tarnik
