// The Windows-1254 encoder and the ESC/POS and TSPL builders with arbitrary UTF-8 in every
// field. The encoder keeps every character (a byte, or "&#N;" for one the code page lacks);
// no field can add a printer command to a receipt or a line to a label.
//
// Input: fields separated by NUL bytes: numbers (24 bytes: three doubles), header, footer,
// sale id, sale time, then item names; the label takes the first item name and the sale id as
// its product name and barcode.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "db/records.h"
#include "hardware/escpos.h"
#include "hardware/tspl.h"
#include "util/cp1254.h"
#include "util/utf8.h"

namespace {

using namespace tarnik;
using fuzz::check;
using util::append_utf8;

// "&#N;" back to its character.
std::string unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (s.substr(i, 2) == "&#") {
      const auto end = s.find(';', i);
      check(end != std::string_view::npos, "a character reference is closed", s);
      append_utf8(out, static_cast<std::uint32_t>(std::stoul(std::string(s.substr(i + 2, end - i - 2)))));
      i = end + 1;
    } else {
      out += s[i++];
    }
  }
  return out;
}

void encoder_keeps_every_character(std::string_view field) {
  const std::string encoded = util::encode_windows_1254(field);
  if (field.find('&') != std::string_view::npos) return;
  const std::string back = unescape(util::decode_windows_1254(encoded));
  check(back == util::lossy_utf8(field), "every character survives the code page", field);
}

std::size_t count(std::string_view s, char c) {
  std::size_t n = 0;
  for (char x : s) n += x == c;
  return n;
}

std::size_t controls(std::string_view s) {
  std::size_t n = 0;
  for (char x : s) {
    const auto b = static_cast<unsigned char>(x);
    n += (b < 0x20 && b != '\n') || b == 0x7F;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::vector<std::string> f;
  std::string cur;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      f.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += static_cast<char>(data[i]);
    }
  }
  f.push_back(std::move(cur));
  while (f.size() < 6) f.emplace_back();

  double n[3] = {1, 2.5, 2.5};
  if (f[0].size() >= sizeof n) std::memcpy(n, f[0].data(), sizeof n);

  for (const auto& field : f) encoder_keeps_every_character(field);

  db::Sale sale;
  sale.id = f[3];
  sale.created_at = f[4];
  sale.total_amount = n[2];
  sale.discount_amount = n[0];
  std::vector<db::SaleItem> items;
  for (std::size_t i = 5; i < f.size(); ++i) {
    db::SaleItem it;
    it.product_name = f[i];
    it.quantity = n[0];
    it.unit_price = n[1];
    it.total_price = n[2];
    it.tax_amount = n[1];
    items.push_back(std::move(it));
  }

  // The receipt: the same commands whatever the texts say; only LF among the text bytes.
  const std::string receipt = hardware::build_receipt(sale, items, f[1], f[2]);
  static const std::string bare = hardware::build_receipt(db::Sale{}, {}, "", "");
  check(count(receipt, '\x1B') == count(bare, '\x1B') && count(receipt, '\x1D') == count(bare, '\x1D'),
        "no field adds a printer command", receipt);
  check(controls(receipt) == controls(bare), "no field adds a control byte", receipt);

  (void)hardware::fill_receipt_template(
      "<p>{{header}}</p>{{items}}{{date}}{{total}}{{tax}}{{discount}}{{queryNo}}", sale, items, f[1]);
  const std::string escaped = hardware::html_escape(f[1]);
  check(escaped.find_first_of("<>\"'") == std::string::npos, "an escaped text has no markup", escaped);
  (void)hardware::receipt_date_text(f[4]);
  const std::string_view cut = hardware::cut_utf8(f[1], 20);
  check(cut.size() <= 20 && f[1].compare(0, cut.size(), cut) == 0, "a cut text is a prefix within the bound");

  // The label: ten lines, each a command of its own, with every quoted field closed.
  db::Product product;
  product.name = f.size() > 5 ? f[5] : f[1];
  product.barcode = f[3];
  product.sale_price = n[1];
  const std::string label = hardware::build_label(product);
  check(count(label, '\n') == 10 && count(label, '\r') == 10, "a label is ten lines", label);
  static constexpr const char* kCommands[] = {"SIZE ", "GAP ",  "DIRECTION ", "CLS",      "TEXT ",
                                              "TEXT ", "TEXT ", "TEXT ",      "BARCODE ", "PRINT "};
  std::size_t at = 0;
  for (int line = 0; line < 10; ++line) {
    const auto end = label.find("\r\n", at);
    check(end != std::string::npos, "every label line ends with CR LF", label);
    std::string l = label.substr(at, end - at);
    at = end + 2;
    // A quote inside a field is written \["]; every other quote opens or closes a field.
    for (std::size_t p; (p = l.find("\\[\"]")) != std::string::npos;) l.erase(p, 4);
    check(l.rfind(kCommands[line], 0) == 0, "each label line is its own command", l);
    const bool quoted = line >= 4 && line <= 8;
    check(count(l, '"') == (quoted ? 4u : 0u), "every quoted label field is closed", l);
  }
  return 0;
}
