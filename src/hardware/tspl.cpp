#include "hardware/tspl.h"

#include "hardware/escpos.h"
#include "util/cp1254.h"
#include "util/decimal_text.h"

namespace tarnik::hardware {
namespace {
// TSPL writes a double quote inside a quoted field as \["].
std::string quote_field(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '"') {
      out += "\\[\"]";
    } else {
      out += c;
    }
  }
  return out;
}
}  // namespace

std::string build_label(const db::Product& product) {
  // Control bytes would end the TEXT line and run the rest as commands.
  const std::string name = strip_controls(product.name, false);
  const std::string barcode = strip_controls(product.barcode.value_or(""), false);
  std::string p;
  p += "SIZE 40 mm, 30 mm\r\n";
  p += "GAP 3 mm, 0\r\n";
  p += "DIRECTION 1\r\n";
  p += "CLS\r\n";
  p += "TEXT 10,10,\"ROMAN.TTF\",0,1,1,\"TARNIK\"\r\n";
  p += "TEXT 10,40,\"ROMAN.TTF\",0,1,1,\"" + quote_field(cut_utf8(name, 20)) + "\"\r\n";
  p += "TEXT 10,90,\"ROMAN.TTF\",0,1,1,\"FIYAT:\"\r\n";
  p += "TEXT 80,85,\"ROMAN.TTF\",0,2,2,\"" + util::fixed_text(product.sale_price, 2) + " TL\"\r\n";
  p += "BARCODE 10,140,\"128\",50,1,0,2,2,\"" + quote_field(barcode) + "\"\r\n";
  p += "PRINT 1\r\n";
  return util::encode_windows_1254(p);
}

}  // namespace tarnik::hardware
