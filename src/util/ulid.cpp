/*
 * Builds a 26-character id from 48 bits of millisecond time followed by 80 random bits, so ids
 * from different milliseconds sort by the clock's time as plain text.
 */
#include "util/ulid.h"

#include <array>
#include <chrono>
#include <cstdint>

#include "util/crypto.h"

namespace tarnik::util {

std::string new_ulid() {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  const auto ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count());
  std::array<std::uint8_t, 16> b{};
  // Highest byte first, so that the time leads and decides the order.
  for (int i = 0; i < 6; ++i) b[static_cast<size_t>(i)] = static_cast<std::uint8_t>(ms >> (40 - 8 * i));
  random_bytes(b.data() + 6, 10);

  // 128 bits as 26 groups of 5 bits, the first group holding only the top 3 bits.
  std::string out(26, '0');
  unsigned __int128 v = 0;
  for (auto byte : b) v = (v << 8) | byte;
  // Filled from the right, lowest 5 bits first.
  for (int i = 25; i >= 0; --i) {
    out[static_cast<size_t>(i)] = kAlphabet[static_cast<unsigned>(v & 31U)];
    v >>= 5;
  }
  return out;
}

}  // namespace tarnik::util
