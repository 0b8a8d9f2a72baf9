// The receipt slip: ESC/POS in Windows-1254 for 32-column paper, and the HTML form that fills
// the shop's template.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/records.h"

namespace tarnik::hardware {

// The information slip of a sale. Never fails.
std::string build_receipt(const db::Sale& sale, const std::vector<db::SaleItem>& items,
                          std::string_view header, std::string_view footer);

// The shop's receipt template with its placeholders filled (texts HTML-escaped).
std::string fill_receipt_template(std::string_view html, const db::Sale& sale,
                                  const std::vector<db::SaleItem>& items, std::string_view header);

// "15.01.2025 10:20:30" in local time from a stored time stamp; a text that reads as no time
// is rearranged as it stands (its date pieces reversed, the fraction cut).
std::string receipt_date_text(std::string_view created_at);

// & < > " ' as character references.
std::string html_escape(std::string_view s);

// A printer text without control bytes (C0 and DEL); LF kept when keep_lf is set.
std::string strip_controls(std::string_view s, bool keep_lf);

// The longest prefix of a UTF-8 text of at most max_bytes, cut at a character start.
std::string_view cut_utf8(std::string_view s, std::size_t max_bytes);

}  // namespace tarnik::hardware
