/*
 * Renders a sale as a receipt in two forms: a byte stream for an ESC/POS printer and an HTML page
 * filled in from a template. Both share the date text and the two-decimal amounts. On the printer
 * path, variable text loses its control bytes first and is encoded to Windows-1254 last, so any
 * cutting happens while it is still UTF-8. On the HTML path, the header, product names and sale id
 * are escaped before they go in.
 */
#include "hardware/escpos.h"

#include "util/cp1254.h"
#include "util/decimal_text.h"
#include "util/time.h"

namespace tarnik::hardware {
namespace {

const std::string kRule = std::string(32, '-') + "\n";

// The search resumes behind each hit in the old text, so inserted text is not scanned again and a
// replacement containing the pattern cannot loop. The pattern must not be empty, as it would match
// at the same place forever.
void replace_all(std::string& s, std::string_view what, std::string_view with) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const auto hit = s.find(what, at);
    if (hit == std::string::npos) break;
    out.append(s, at, hit - at);
    out += with;
    at = hit + what.size();
  }
  out.append(s, at, std::string::npos);
  s = std::move(out);
}

std::string fixed2(double v) { return util::fixed_text(v, 2); }

}  // namespace

// An ESC or GS byte inside a name would start a printer command. Bytes of multi-byte UTF-8
// characters are all 0x80 or higher, so dropping controls cannot split one.
std::string strip_controls(std::string_view s, bool keep_lf) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && !(keep_lf && b == '\n')) || b == 0x7F) continue;
    out += c;
  }
  return out;
}

std::string_view cut_utf8(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  // Steps back while the first byte to be dropped is a continuation byte. For "aş" (3 bytes) and a
  // limit of 2, s[2] is one, so n becomes 1 and "a" is left.
  std::size_t n = max_bytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

std::string build_receipt(const db::Sale& sale, const std::vector<db::SaleItem>& items,
                          std::string_view header, std::string_view footer) {
  using util::encode_windows_1254;
  std::string b;
  // ESC @ resets the printer, so no style from an earlier job carries over; centring, bold and
  // double size for the header follow.
  b += "\x1B\x40";
  b += "\x1B\x61\x01";
  b += "\x1B\x45\x01";
  b += "\x1D\x21\x11";
  b += encode_windows_1254(strip_controls(header, true));
  b += "\n";
  // The explicit length keeps the closing zero byte, at which a plain literal would end.
  b += std::string("\x1D\x21\x00", 3);
  b += std::string("\x1B\x45\x00", 3);
  b += "\n";
  b += "BILGI FISI\n";
  b += kRule;
  b += std::string("\x1B\x61\x00", 3);
  b += "Tarih: " + encode_windows_1254(strip_controls(receipt_date_text(sale.created_at), false)) + "\n";
  b += "Fis No: " + encode_windows_1254(strip_controls(sale.id, false)) + "\n";
  b += kRule;
  b += "URUN ADI         ADET     TUTAR\n";
  b += kRule;
  for (const auto& item : items) {
    const std::string name = strip_controls(item.product_name, false);
    // The limit counts UTF-8 bytes, not letters: twenty "ş" take 40 bytes and are cut to sixteen.
    b += encode_windows_1254(cut_utf8(name, 32));
    b += "\n";
    using util::fixed_text, util::Pad;
    // The line takes 2 + 8 + 3 + 7 + 3 + 8 = 31 columns while each number fits its field, one less
    // than the rule.
    b += "  " + fixed_text(item.quantity, 2, 8, Pad::Right) + " x " +
         fixed_text(item.unit_price, 2, 7, Pad::Left) + " = " +
         fixed_text(item.total_price, 2, 8, Pad::Left) + "\n";
  }
  b += kRule;
  b += "\x1B\x61\x02";
  b += "\x1B\x45\x01";
  b += "TOPLAM: " + fixed2(sale.total_amount) + " TL\n";
  b += std::string("\x1B\x45\x00", 3);
  b += "\n\x1B\x61\x01";
  b += kRule;
  b += encode_windows_1254(strip_controls(footer, true));
  // Encoded because of its Turkish letters; the other fixed texts are plain ASCII.
  b += encode_windows_1254("\nMALİ DEĞERİ YOKTUR\n");
  b += "\n\n\n\n\n";
  // Feeds the paper to the cutter and cuts it.
  b += "\x1D\x56\x41\x03";
  return b;
}

// Both quote characters are replaced too, so the result also fits inside a quoted attribute.
std::string html_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string receipt_date_text(std::string_view created_at) {
  // Stored stamps are UTC; the shop reads its own clock on the slip.
  if (auto local = util::local_date_time_text(created_at)) return *local;
  // Fallback when no local time can be made: the date parts are reversed and the fraction dropped,
  // so "2025-03-14T07:30:05.123" gives "14.03.2025 07:30:05". Without a "T" the time stays empty.
  const auto t = created_at.find('T');
  const std::string_view date = created_at.substr(0, t);
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  for (;;) {
    const auto dash = date.find('-', at);
    parts.push_back(date.substr(at, dash == std::string_view::npos ? std::string_view::npos : dash - at));
    if (dash == std::string_view::npos) break;
    at = dash + 1;
  }
  std::string joined;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it != parts.rbegin()) joined += '.';
    joined += *it;
  }
  std::string_view time;
  if (t != std::string_view::npos) {
    time = created_at.substr(t + 1);
    time = time.substr(0, time.find('T'));
    time = time.substr(0, time.find('.'));
  }
  return joined + " " + std::string(time);
}

std::string fill_receipt_template(std::string_view html, const db::Sale& sale,
                                  const std::vector<db::SaleItem>& items, std::string_view header) {
  // The tax is summed from the items, while total and discount come from the sale.
  double tax = 0;
  for (const auto& i : items) tax += i.tax_amount;
  std::string rows;
  const std::string pad24(24, ' '), pad20(20, ' ');
  for (const auto& i : items) {
    rows += "<tr>\n" + pad24 + "<td><b>" + html_escape(i.product_name) + "</b><br/>" + fixed2(i.quantity) +
            " x " + fixed2(i.unit_price) + "</td>\n" + pad24 +
            "<td align='right' style='vertical-align:bottom'><b>" + fixed2(i.total_price) + "</b></td>\n" +
            pad20 + "</tr>";
  }
  std::string doc(html);
  replace_all(doc, "{{header}}", html_escape(header));
  replace_all(doc, "{{title}}", "SATIS FISI");
  replace_all(doc, "{{date}}", receipt_date_text(sale.created_at));
  replace_all(doc, "{{total}}", fixed2(sale.total_amount));
  replace_all(doc, "{{tax}}", fixed2(tax));
  replace_all(doc, "{{discount}}", fixed2(sale.discount_amount));
  replace_all(doc, "{{queryNo}}", html_escape(sale.id));
  // Filled last, so a marker typed into a product name is not replaced by an earlier step. The
  // rows are markup already and must not be escaped again.
  replace_all(doc, "{{items}}", rows);
  return doc;
}

}  // namespace tarnik::hardware
