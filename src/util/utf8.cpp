/*
 * Converts between UTF-8 bytes and code points. The decoder judges the lead byte, then walks the
 * continuation bytes once and keeps two lengths as it goes, the part with the right shape and the
 * part that is still well-formed. The encoder picks the number of bytes from the size of the code
 * point.
 */
#include "util/utf8.h"

namespace tarnik::util {

Utf8Sequence decode_utf8(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  Utf8Sequence u;
  if (b0 < 0x80) {
    u.cp = b0;
    u.announced = u.shaped = 1;
    u.ok = true;
    return u;
  }
  char32_t cp = 0;
  // The range of the second byte that keeps the sequence well-formed (Unicode table 3-7).
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    u.announced = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    u.announced = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    u.announced = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Bytes 80 to C1 and F5 to FF end here with announced and shaped at 0 and size at 1, so a
    // caller stepping by size still moves on.
    return u;
  }
  u.shaped = 1;
  bool in_range = true;
  for (std::size_t k = 1; k < u.announced && i + k < s.size(); ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) break;
    // A bad value does not end the loop: shaped goes on growing while size stays put. E0 80 80
    // gives announced 3, shaped 3, size 1 and ok false.
    if (b < lo || b > hi) in_range = false;
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    u.shaped = k + 1;
    if (in_range) u.size = k + 1;
  }
  if (in_range && u.shaped == u.announced) {
    u.cp = cp;
    u.ok = true;
  }
  return u;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace tarnik::util
