// The UTF-8 decoder of the settings reader and the Windows-1254 codec, and its encoder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnik::util {

// One sequence read at s[i] (i < s.size()).
struct Utf8Sequence {
  char32_t cp = 0xFFFD;  // the code point; U+FFFD when ill-formed
  // Well-formed: its length. Ill-formed: its maximal subpart, the bytes (at least one) that
  // the WHATWG decoder replaces by one U+FFFD.
  std::size_t size = 1;
  // What the lead byte announces (1 to 4; 0: the byte cannot start a sequence), and how many
  // bytes from i have the shape of it (the lead, then continuation bytes 10xxxxxx), whatever
  // the values they give. A sequence of the full shape can still be ill-formed: overlong, a
  // surrogate or beyond U+10FFFF.
  std::size_t announced = 0;
  std::size_t shaped = 0;
  bool ok = false;
};
Utf8Sequence decode_utf8(std::string_view s, std::size_t i);

// Appends the UTF-8 bytes of a code point (up to U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

}  // namespace tarnik::util
