// Windows-1254 (Turkish) text for printers, and lossy UTF-8 for bytes that came from devices.
#pragma once

#include <string>
#include <string_view>

namespace tarnik::util {

// UTF-8 to Windows-1254 (the WHATWG index). A code point with no byte becomes "&#N;" (decimal);
// ASCII, control bytes included, passes unchanged; invalid UTF-8 counts as U+FFFD. Never fails.
std::string encode_windows_1254(std::string_view utf8);

// Windows-1254 bytes to UTF-8, by the same index.
std::string decode_windows_1254(std::string_view bytes);

// Bytes read as UTF-8, every ill-formed sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace tarnik::util
