/*
 * Writes JSON values as compact text, describes them for error messages and measures nesting in
 * raw text. dump_json walks a tree in write_json, which passes strings and numbers to
 * append_json_string and append_json_number. These rely on put_json_string and put_json_number,
 * which fill a buffer the caller has sized and answer the new end. Ill-formed UTF-8 makes
 * put_json_string answer null, and append_json_string then falls back on the library's writer.
 */
#include "util/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tarnik {

namespace {

// Writes a value without recursion: argument trees from the page may nest deeply.
template <class J>
void write_json(const J& root, std::string& out) {
  // One open array or object. value and next point into the caller's tree, which must stay
  // unchanged during the walk.
  struct Frame {
    const J* value;
    typename J::const_iterator next;
    bool first;
  };
  std::vector<Frame> open;
  auto put = [&](const J& v) {
    switch (v.type()) {
      case J::value_t::object:
      case J::value_t::array:
        // Empty containers are finished here and get no frame.
        if (v.empty()) {
          out += v.is_object() ? "{}" : "[]";
        } else {
          out += v.is_object() ? '{' : '[';
          open.push_back({&v, v.cbegin(), true});
        }
        break;
      case J::value_t::string:
        append_json_string(out, v.template get_ref<const typename J::string_t&>());
        break;
      case J::value_t::boolean:
        out += v.template get<bool>() ? "true" : "false";
        break;
      case J::value_t::number_integer:
      case J::value_t::number_unsigned: {
        // The longest 64-bit integer takes 20 characters, sign included.
        char buf[24];
        const auto r = v.is_number_unsigned()
                           ? std::to_chars(buf, buf + sizeof buf, v.template get<std::uint64_t>())
                           : std::to_chars(buf, buf + sizeof buf, v.template get<std::int64_t>());
        out.append(buf, r.ptr);
        break;
      }
      case J::value_t::number_float:
        append_json_number(out, v.template get<double>());
        break;
      case J::value_t::binary:
        out += v.dump();
        break;
      default:
        out += "null";
    }
  };
  put(root);
  while (!open.empty()) {
    // Only the innermost container advances. For [1,[2]] the inner frame writes 2 and its bracket,
    // is popped, and the outer frame then finds its end and closes.
    Frame& f = open.back();
    if (f.next == f.value->cend()) {
      out += f.value->is_object() ? '}' : ']';
      open.pop_back();
      continue;
    }
    if (!f.first) out += ',';
    f.first = false;
    if (f.value->is_object()) {
      append_json_string(out, f.next.key());
      out += ':';
    }
    const J& child = *f.next;
    // Moved on before put, because a push may relocate the frames and leave f dangling.
    ++f.next;
    put(child);  // may grow `open`; f is not used after this
  }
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
    case Json::value_t::number_float: {
      std::string out = "floating point `";
      append_json_number(out, v.get<double>());
      return out + "`";
    }
    case Json::value_t::string:
      // Going through dump_json quotes and escapes the text, so a line break in it shows as \n.
      return "string " + dump_json(v);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "bytes";
  }
}

std::string dump_json(const OJson& v) {
  std::string out;
  write_json(v, out);
  return out;
}

std::string dump_json(const Json& v) {
  std::string out;
  write_json(v, out);
  return out;
}

// Counts brackets without checking that they pair up; whether the text is valid JSON is left to
// the parser.
bool json_nesting_exceeds(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so \" does not end the string. A backslash at the very end
        // just ends the loop.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 2, "[[" passes and the third bracket of "[[[" answers true.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The test for depth > 0 in this branch keeps a stray closing bracket from wrapping the
      // unsigned count.
      --depth;
    }
  }
  return false;
}

}  // namespace tarnik

namespace tarnik {

namespace {

// Length of the well-formed UTF-8 sequence starting at s[i] (a byte >= 0x80), or 0.
size_t utf8_sequence(std::string_view s, size_t i) {
  // Past the end this answers 0, which cont refuses, so a sequence cut short gives length 0
  // without a separate bounds test.
  auto at = [&](size_t k) -> unsigned {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
  };
  auto cont = [](unsigned b, unsigned lo = 0x80, unsigned hi = 0xBF) { return b >= lo && b <= hi; };
  const unsigned c = at(0);
  if (c >= 0xC2 && c <= 0xDF) return cont(at(1)) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    // The second byte's range is narrowed to bar overlong forms after E0 and surrogates after ED.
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
  // Tests eight bytes at once, with a hit showing in a byte's top bit. XOR with a repeated
  // character turns matching bytes into zero, and subtracting one from zero borrows into the top
  // bit. A borrow can mark a neighbour falsely, but only when there is a real hit below it, so the
  // yes-or-no answer stays exact.
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  auto has_zero = [&](std::uint64_t v) { return (v - ones) & ~v; };
  const std::uint64_t t =
      ((x - ones * 0x20) & ~x) | has_zero(x ^ (ones * '"')) | has_zero(x ^ (ones * '\\')) | x;
  return (t & highs) == 0;
}

}  // namespace

// The caller must provide json_string_room(s.size()) bytes at p. The worst case is a control byte,
// which takes six: three of them need 3 * 6 + 2 = 20.
char* put_json_string(char* p, std::string_view s) {
  const char* in = s.data();
  const size_t n = s.size();
  *p++ = '"';
  // Copied as it is read: the room (six bytes a byte) always holds a whole block of eight.
  for (size_t i = 0; i < n;) {
    if (i + 8 <= n) {
      std::uint64_t x;
      std::memcpy(&x, in + i, 8);
      // If one byte needs care, a single character is handled below and the block test is tried
      // again from the next position.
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
      // Part of the text may already be in the buffer; the caller must discard it.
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
    // Below 1e15 the cast to int64 is exact. -0.0 takes the longer way, since integer zero has no
    // sign, and comes out as "-0.0".
    p = std::to_chars(p, p + 24, static_cast<std::int64_t>(d)).ptr;
    std::memcpy(p, ".0", 2);
    return p + 2;
  }
  // The shortest digits that read back as d, laid out by where the decimal point falls.
  char sci[48];
  const auto r = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
  std::string_view t(sci, static_cast<std::size_t>(r.ptr - sci));
  if (t.front() == '-') {
    *p++ = '-';
    t.remove_prefix(1);
  }
  // Splits the scientific text into digits and exponent: "2.5e-08" gives digits "25" and exp10 -8,
  // so point is -7.
  const std::size_t e = t.find('e');
  char digits[24];
  std::size_t len = 0;
  digits[len++] = t[0];
  // Starts at 2 to step over the decimal point; in "1e+21" the e stands at 1 and the loop does not
  // run.
  for (std::size_t k = 2; k < e; ++k) digits[len++] = t[k];
  std::string_view exp_text = t.substr(e + 1);
  // std::from_chars does not accept a leading plus sign.
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  int exp10 = 0;
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);
  const int n = static_cast<int>(len);
  const int point = exp10 + 1;  // digits before the decimal point
  auto put = [&](std::size_t from, std::size_t count) {
    std::memcpy(p, digits + from, count);
    p += count;
  };
  // All digits lie before the point, so zeros fill the gap: 1e15 has one digit and point 16,
  // giving 15 zeros and ".0". 1e16 has point 17 and is written with an exponent.
  if (point >= n && point <= 16) {
    put(0, len);
    for (int k = n; k < point; ++k) *p++ = '0';
    *p++ = '.';
    *p++ = '0';
  } else if (point > 0 && point <= 16) {
    // 12.5 has digits "125" and point 2, so it splits into "12" and "5".
    put(0, static_cast<std::size_t>(point));
    *p++ = '.';
    put(static_cast<std::size_t>(point), len - static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    *p++ = '0';
    *p++ = '.';
    // 0.001 has point -2 and gets two zeros after "0.". The smallest point allowed here is -4.
    for (int k = point; k < 0; ++k) *p++ = '0';
    put(0, len);
  } else {
    *p++ = digits[0];
    if (len > 1) {
      *p++ = '.';
      put(1, len - 1);
    }
    *p++ = 'e';
    // The exponent is written again as an integer, which drops the plus sign and the padding:
    // "2.5e-08" becomes "2.5e-8".
    p = std::to_chars(p, p + 8, exp10).ptr;
  }
  return p;
}

void append_json_string(std::string& out, std::string_view s) {
  const size_t start = out.size();
  // Grows to the worst case, writes in place and trims to the real end afterwards.
  out.resize(start + json_string_room(s.size()));
  char* end = put_json_string(out.data() + start, s);
  if (!end) {
    // Not well-formed: the library writer's replacement rules are not worth copying (a
    // string holds no number, so its text is ours).
    out.resize(start);
    out += OJson(std::string(s)).dump(-1, ' ', false, OJson::error_handler_t::replace);
    return;
  }
  out.resize(static_cast<size_t>(end - out.data()));
}

void append_json_number(std::string& out, double d) {
  char buf[kJsonNumberRoom];
  out.append(buf, static_cast<size_t>(put_json_number(buf, d) - buf));
}

}  // namespace tarnik
