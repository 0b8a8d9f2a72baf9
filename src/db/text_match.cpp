#include "db/text_match.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <vector>

namespace tarnik::db {

namespace {

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Through UTF-16, as the page holds its strings; ICU's root-locale mapping is the page's.
std::string lower_unicode(std::string_view s) {
  UErrorCode e = U_ZERO_ERROR;
  int32_t n16 = 0;
  std::vector<UChar> wide(s.size() + 1);
  u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &n16, s.data(),
                       static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &e);
  if (U_FAILURE(e)) return std::string(s);
  // The full mapping may lengthen a text ("İ" takes two units); three times is always enough.
  std::vector<UChar> low(static_cast<size_t>(n16) * 3 + 1);
  e = U_ZERO_ERROR;
  const int32_t nlow = u_strToLower(low.data(), static_cast<int32_t>(low.size()), wide.data(), n16, "", &e);
  if (U_FAILURE(e)) return std::string(s);
  std::string out(static_cast<size_t>(nlow) * 3, '\0');
  int32_t n8 = 0;
  e = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &n8, low.data(), nlow, 0xFFFD, nullptr,
                     &e);
  if (U_FAILURE(e)) return std::string(s);
  out.resize(static_cast<size_t>(n8));
  return out;
}

// The last text lowered: a list repeats the same few texts (a category, a payment method) on
// every row. Used under the Database lock only, like the connection.
struct LastLowered {
  std::string text;
  std::string lowered;
  bool valid = false;
};

void lower_has(sqlite3_context* ctx, int /*argc*/, sqlite3_value** argv) {
  const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const std::string_view text(t ? t : "", t ? static_cast<size_t>(sqlite3_value_bytes(argv[0])) : 0);
  const auto* n = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  const std::string_view needle(n ? n : "", n ? static_cast<size_t>(sqlite3_value_bytes(argv[1])) : 0);
  if (needle.empty()) {
    sqlite3_result_int(ctx, 1);
    return;
  }
  if (is_ascii(text)) {
    // ASCII lowers to ASCII; a needle with other letters cannot be found in it.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    const auto hit = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                                 [&](char a, char b) { return lower(a) == b; });
    sqlite3_result_int(ctx, hit != text.end() ? 1 : 0);
    return;
  }
  auto* last = static_cast<LastLowered*>(sqlite3_user_data(ctx));
  if (!last->valid || last->text != text) {
    last->text.assign(text);
    last->lowered = lower_unicode(text);
    last->valid = true;
  }
  sqlite3_result_int(ctx, last->lowered.find(needle) != std::string::npos ? 1 : 0);
}

}  // namespace

std::string lower_text(std::string_view s) {
  if (!is_ascii(s)) return lower_unicode(s);
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

Status register_text_match(sqlite3* conn) {
  auto* last = new LastLowered();
  const int rc =
      sqlite3_create_function_v2(conn, "lower_has", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, last, lower_has,
                                 nullptr, nullptr, [](void* p) { delete static_cast<LastLowered*>(p); });
  if (rc != SQLITE_OK) return err(sqlite3_errmsg(conn));
  return {};
}

}  // namespace tarnik::db
