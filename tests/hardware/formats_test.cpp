// Byte formats of the devices: Windows-1254 text, the ESC/POS receipt, the TSPL label, the
// text the spooler route prints, the terminal's messages and the scale's frames.
#include <gtest/gtest.h>

#include <cmath>

#include "device_fixtures.h"
#include "hardware/escpos.h"
#include "hardware/pos_service.h"
#include "hardware/printer_service.h"
#include "hardware/scale_service.h"
#include "hardware/tspl.h"
#include "platform/tcp.h"
#include "util/cp1254.h"

namespace tarnik {
namespace {

using test::hex;

// Keeps zero bytes, because the string is built from a range of bytes; a plain literal would end
// at the first 0x00, which many of the device commands here contain.
std::string bytes(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }

// A character with a byte in the code page becomes that byte, and one without becomes a decimal
// HTML reference: ₺ is U+20BA, so it gives "&#8378;". The combining dot U+0307 stays a character
// of its own and gives "&#775;" after the plain I.
TEST(Windows1254, turkish_letters_and_symbols_encode_to_their_bytes_or_references) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"şğıİŞĞçöüÇÖÜ", bytes({0xFE, 0xF0, 0xFD, 0xDD, 0xDE, 0xD0, 0xE7, 0xF6, 0xFC, 0xC7, 0xD6, 0xDC})},
      {"€", bytes({0x80})},
      {"₺", "&#8378;"},
      {"😀", "&#128512;"},
      {"I\xCC\x87", "I&#775;"},                   // no normalisation
      {"\x1b\x40\n\x7f", "\x1b\x40\n\x7f"},       // ASCII controls pass
      {"\xC2\x81\xC2\x9E", bytes({0x81, 0x9E})},  // the WHATWG index keeps these
      {"a\xFF"
       "b",
       "a&#65533;b"},  // ill-formed UTF-8
  };
  // Both sides are compared as hex, since bytes such as 0xFE alone are not UTF-8 and would make a
  // failure unreadable.
  for (const auto& c : cases) EXPECT_EQ(hex(util::encode_windows_1254(c.in)), hex(c.out)) << c.in;
}

TEST(Windows1254, decoding_is_the_inverse_of_the_index) {
  std::string all;
  // The counter is an int so that the loop can end: an unsigned char would wrap from 0xFF to 0x00
  // and never pass the bound.
  for (int b = 0x80; b <= 0xFF; ++b) all += static_cast<char>(b);
  // Going down and back up proves that each byte from 0x80 to 0xFF decodes to a character of its
  // own. A byte decoded to U+FFFD would come back as a reference and not as itself.
  EXPECT_EQ(hex(util::encode_windows_1254(util::decode_windows_1254(all))), hex(all));
  // A lead byte with nothing after it becomes one U+FFFD, whose UTF-8 form is EF BF BD.
  EXPECT_EQ(util::lossy_utf8("ok\xC3"), "ok\xEF\xBF\xBD");
}

// The slip and HTML tests below spell these values out in their expected texts, so a change here
// must be carried into both. The total is the sum of the two fixture items, 25 + 11.5 = 36.5.
db::Sale fixture_sale() {
  db::Sale s;
  s.id = "01JH7Q5Z3M8X4C9V2B6N1K0T8R";
  s.branch_id = "main";
  s.user_id = "u1";
  s.total_amount = 36.5;
  s.discount_amount = 1.25;
  s.payment_method = "CASH";
  s.created_at = "2025-01-15T10:20:30.123456789+00:00";
  return s;
}

// The items are filled by position, so a reordering of the fields in SaleItem would change their
// meaning here. The last value is quantity times price, 2 x 12.5 = 25, and the ones before it add
// up to the 1.96 that the HTML test expects for {{tax}}.
std::vector<db::SaleItem> fixture_items() {
  db::SaleItem a{"i1", "s", "p1", "Çay 500 g", 2, 12.5, 1.85, 25};
  db::SaleItem b{"i2", "s", "p2", "Şeker", 1, 11.5, 0.11, 11.5};
  return {a, b};
}

// With its newline a rule is 33 bytes long, a length that the offset in slip_line below depends
// on.
const std::string kRule = std::string(32, '-') + "\n";

// The information slip of the fixture sale, written out from the layout.
std::string golden_receipt() {
  std::string g;
  // These are ESC/POS commands: reset the printer, centre, bold on, then double width and height
  // for the shop's name.
  g += bytes({0x1B, 0x40, 0x1B, 0x61, 0x01, 0x1B, 0x45, 0x01, 0x1D, 0x21, 0x11});
  g += "K\xF6m\xFCr Market";
  // Size and bold are set back before the next text; otherwise the rest of the slip would print in
  // the large heading style.
  g += bytes({0x0A, 0x1D, 0x21, 0x00, 0x1B, 0x45, 0x00, 0x0A});
  g += "BILGI FISI\n" + kRule + bytes({0x1B, 0x61, 0x00});
  g += "Tarih: 15.01.2025 13:20:30\n";  // local time, three hours east
  g += "Fis No: 01JH7Q5Z3M8X4C9V2B6N1K0T8R\n";
  g += kRule + "URUN ADI         ADET     TUTAR\n" + kRule;
  // The literal is split because a hex escape takes every hex digit that follows: "\xC7ay" would
  // read the "a" as part of the number. The same holds for the "e" after \xDE and \xFE below.
  g += "\xC7"
       "ay 500 g\n";
  g += "  2.00     x   12.50 =    25.00\n";
  g += "\xDE"
       "eker\n";
  g += "  1.00     x   11.50 =    11.50\n";
  // The total is right-aligned and bold. The next command bytes switch the bold off and centre the
  // footer.
  g += kRule + bytes({0x1B, 0x61, 0x02, 0x1B, 0x45, 0x01});
  g += "TOPLAM: 36.50 TL\n";
  g += bytes({0x1B, 0x45, 0x00, 0x0A, 0x1B, 0x61, 0x01});
  g += kRule +
       "Te\xFE"
       "ekk\xFC"
       "r Ederiz";
  // The fixed closing line in Windows-1254, between two line feeds; its decoded text is checked in
  // the SpoolerText test.
  g += bytes({0x0A, 0x4D, 0x41, 0x4C, 0xDD, 0x20, 0x44, 0x45, 0xD0, 0x45,
              0x52, 0xDD, 0x20, 0x59, 0x4F, 0x4B, 0x54, 0x55, 0x52, 0x0A});
  // The five feeds follow the line feed that ends the text above, so six newlines stand before the
  // cut command.
  g += "\n\n\n\n\n" + bytes({0x1D, 0x56, 0x41, 0x03});
  return g;
}

TEST(ReceiptSlip, the_fixture_sale_gives_the_golden_slip) {
  // POSIX zone strings count westwards, so "-3" means three hours east of UTC and 10:20:30 prints
  // as 13:20:30. The zone must be set before the slip is built, since the date is turned into
  // local time there.
  test::LocalZone istanbul("<+03>-3");
  EXPECT_EQ(hex(hardware::build_receipt(fixture_sale(), fixture_items(), "Kömür Market", "Teşekkür Ederiz")),
            hex(golden_receipt()));
}

TEST(ReceiptSlip, names_are_cut_at_32_utf8_bytes_and_lose_their_control_bytes) {
  // Builds a slip with one item of the given name and returns the line printed for that name.
  auto slip_line = [](const std::string& name) {
    db::SaleItem it{"i", "s", "p", name, 1, 12.5, 0, 12.5};
    const std::string slip = hardware::build_receipt(fixture_sale(), {it}, "H", "F");
    // The column heading is 32 bytes with its newline and the rule is 33, so the sum lands on the
    // first byte of the item's name.
    const auto at = slip.find("URUN ADI         ADET     TUTAR\n" + kRule) + 32 + 33;
    return slip.substr(at, slip.find('\n', at) - at);
  };
  EXPECT_EQ(slip_line(std::string(40, 'A')), std::string(32, 'A'));
  // "ş" takes bytes 32 and 33: the cut steps back to byte 31.
  EXPECT_EQ(hex(slip_line(std::string(31, 'a') + "ş")), hex(std::string(31, 'a')));
  // The length 11 is given because the text holds a NUL that would otherwise end it. Only 0x1B,
  // 0x00, 0x19 and the newline are dropped; 0x70 is a printable "p" and stays, which gives
  // "SupKasa".
  EXPECT_EQ(slip_line(std::string("Su\x1b\x70\x00\x19\nKasa", 11)), "SupKasa");
  db::SaleItem it{"i", "s", "p", "x", 1, 12.5, 0, 12.5};
  // The heading goes through the same encoding as the names, so a lira sign prints as its
  // reference.
  const std::string slip = hardware::build_receipt(fixture_sale(), {it}, "₺ Market", "F");
  EXPECT_NE(slip.find("&#8378; Market\n"), std::string::npos);
  EXPECT_NE(slip.find("  1.00     x   12.50 =    12.50\n"), std::string::npos);
}

TEST(ReceiptSlip, a_sale_without_items_keeps_its_rules_and_total) {
  db::Sale s = fixture_sale();
  // A negative zero keeps its sign in the formatted total, which pins the output to "-0.00".
  s.total_amount = -0.0;
  const std::string slip = hardware::build_receipt(s, {}, "H", "F");
  // With no items the rule under the column heading is followed at once by the rule above the
  // total.
  EXPECT_NE(slip.find(kRule + "URUN ADI         ADET     TUTAR\n" + kRule + kRule), std::string::npos);
  EXPECT_NE(slip.find("TOPLAM: -0.00 TL\n"), std::string::npos);
}

TEST(ReceiptHtml, placeholders_are_filled_in_order_with_escaped_texts) {
  test::LocalZone istanbul("<+03>-3");
  struct Case {
    std::string created_at, date;
  } dates[] = {
      // Every stamp form a row may hold prints the same local time; UTC's evening is the next day.
      {"2025-01-15T10:20:30.123456789+00:00", "15.01.2025 13:20:30"},
      {"2025-01-15T10:20:30+00:00", "15.01.2025 13:20:30"},
      {"2025-01-15T10:20:30.123456Z", "15.01.2025 13:20:30"},
      {"2025-01-15 10:20:30", "15.01.2025 13:20:30"},
      {"2025-01-15T13:20:30+03:00", "15.01.2025 13:20:30"},
      {"2025-12-31T22:00:00+00:00", "01.01.2026 01:00:00"},
      // A text that is no time is rearranged as it stands.
      {"2025-01-15", "15.01.2025 "},
      {"2025-01-15Tbir", "15.01.2025 bir"},
  };
  for (const auto& c : dates) EXPECT_EQ(hardware::receipt_date_text(c.created_at), c.date) << c.created_at;
  {
    // The inner zone holds for this block alone; the document below expects 13:20:30 again, so the
    // outer zone must be back by then.
    test::LocalZone utc("UTC0");
    // The fraction is dropped and not rounded: 30.5 seconds print as 30.
    EXPECT_EQ(hardware::receipt_date_text("2025-01-15T10:20:30.5+00:00"), "15.01.2025 10:20:30");
  }

  auto items = fixture_items();
  items[1].product_name = "<b>x</b>";
  // The header contains a placeholder itself. As {{header}} is filled before {{date}}, the date
  // inside it is replaced by the later step, and the "&" is escaped once. Another filling order
  // would change this result.
  const std::string doc = hardware::fill_receipt_template(
      "{{header}}|{{title}}|{{date}}|{{total}}|{{tax}}|{{discount}}|{{queryNo}}|{{items}}", fixture_sale(),
      items, "A&B {{date}}");
  // The indentation of the item rows is part of the expected text, as the comparison is exact down
  // to the spaces.
  const std::string pad24(24, ' '), pad20(20, ' ');
  // Rows are joined with nothing between them, hence "</tr><tr>". The tax 1.96 is the sum over the
  // items, 1.85 + 0.11.
  EXPECT_EQ(
      doc,
      "A&amp;B 15.01.2025 13:20:30|SATIS FISI|15.01.2025 13:20:30|36.50|1.96|1.25|01JH7Q5Z3M8X4C9V2B6N1K0T8R|"
      "<tr>\n" +
          pad24 + "<td><b>Çay 500 g</b><br/>2.00 x 12.50</td>\n" + pad24 +
          "<td align='right' style='vertical-align:bottom'><b>25.00</b></td>\n" + pad20 + "</tr><tr>\n" +
          pad24 + "<td><b>&lt;b&gt;x&lt;/b&gt;</b><br/>1.00 x 11.50</td>\n" + pad24 +
          "<td align='right' style='vertical-align:bottom'><b>11.50</b></td>\n" + pad20 + "</tr>");
}

TEST(ShelfLabel, the_program_is_tspl_in_windows_1254_with_quotes_escaped) {
  db::Product p;
  p.id = "p1";
  p.name = "Monitör 27\"";
  p.sale_price = 4999.9;
  p.barcode = "8690000000017";
  // A quote inside a TSPL string would end it, so it is written as \["]. The price is padded to
  // two decimals, 4999.9 to "4999.90".
  const std::string golden =
      "SIZE 40 mm, 30 mm\r\nGAP 3 mm, 0\r\nDIRECTION 1\r\nCLS\r\n"
      "TEXT 10,10,\"ROMAN.TTF\",0,1,1,\"TARNIK\"\r\n"
      "TEXT 10,40,\"ROMAN.TTF\",0,1,1,\"Monit\xF6r 27\\[\"]\"\r\n"
      "TEXT 10,90,\"ROMAN.TTF\",0,1,1,\"FIYAT:\"\r\n"
      "TEXT 80,85,\"ROMAN.TTF\",0,2,2,\"4999.90 TL\"\r\n"
      "BARCODE 10,140,\"128\",50,1,0,2,2,\"8690000000017\"\r\n"
      "PRINT 1\r\n";
  EXPECT_EQ(hex(hardware::build_label(p)), hex(golden));

  // The name is cut by UTF-8 bytes before it is encoded: "Öğrenci Defteri Ç" is 17 characters but
  // 20 bytes, as Ö, ğ and Ç take two each, and the next letter would be the 21st.
  p.name = "Öğrenci Defteri Çizgili";
  // A product without a barcode still gets its BARCODE command, with an empty text.
  p.barcode = std::nullopt;
  std::string label = hardware::build_label(p);
  EXPECT_NE(label.find("\"\xD6\xF0renci Defteri \xC7\"\r\n"), std::string::npos) << label;
  EXPECT_NE(label.find("2,2,\"\"\r\n"), std::string::npos);
  // A line break in a name cannot start a command of its own.
  p.name = "Kalem\r\nPRINT 500";
  // The barcode is stripped of line breaks as the name is, so "1\n2" gives "12" and the command
  // stays on one line.
  p.barcode = "1\n2";
  label = hardware::build_label(p);
  EXPECT_EQ(label.find("\r\nPRINT 500"), std::string::npos);
  EXPECT_NE(label.find("\"KalemPRINT 500\""), std::string::npos);
  EXPECT_NE(label.find("\"12\"\r\n"), std::string::npos);
}

// To skip a command the filter must know how long its data is. The raster image is 2 bytes wide
// and 1 line high, so 2 bytes go with it; the 24-dot bit image has 1 column of 3 bytes; the QR
// setting states its length, 3. A wrong length would leave data in the text or swallow the "y"
// after it.
TEST(SpoolerText, whole_commands_and_control_bytes_are_filtered_and_the_rest_decoded) {
  struct Case {
    std::string job, text;
  } cases[] = {
      // The slip's own commands, parameters and all: the cut leaves no "A".
      {bytes({0x1D, 0x56, 0x41, 0x03}), ""},
      {"x" + bytes({0x1D, 0x56, 0x00}) + "y", "xy"},
      {bytes({0x1B, 0x40}) + "@" + bytes({0x1B, 0x61, 0x01, 0x1B, 0x45, 0x01, 0x1D, 0x21, 0x11}) + "Ba\xFE",
       "@Baş"},
      {bytes({0x1B, 0x61, 0x41}) + "A", "A"},  // a printable parameter goes with its command
      // Other common commands and their data.
      {bytes({0x1B, 0x70, 0x00, 0x19, 0xFA}) + "Kasa", "Kasa"},                     // drawer pulse
      {bytes({0x1B, 0x74, 0x30}) + "x", "x"},                                       // code table
      {bytes({0x1D, 0x6B, 0x04}) + "12345" + bytes({0x00}) + "y", "y"},             // barcode to NUL
      {bytes({0x1D, 0x6B, 0x49, 0x03}) + "ABC" + "y", "y"},                         // barcode with length
      {bytes({0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x01, 0x00}) + "ZZ" + "y", "y"},  // raster image
      {bytes({0x1B, 0x2A, 0x21, 0x01, 0x00}) + "ZZZ" + "y", "y"},                   // bit image, 24 dots
      {bytes({0x1D, 0x28, 0x6B, 0x03, 0x00}) + "1C" + bytes({0x03}) + "y", "y"},    // QR setting
      {bytes({0x1B, 0x44, 0x08, 0x10, 0x00}) + "T", "T"},                           // tab stops to NUL
      {bytes({0x10, 0x04, 0x01}) + "s", "s"},                                       // status request
      {bytes({0x1C, 0x2E}) + "k", "k"},                                             // kanji off
      // An unknown ESC/GS takes one byte with it; a command cut short ends the job.
      {bytes({0x1B, 0x7F}) + "ab", "ab"},
      {"ab" + bytes({0x1B}), "ab"},
      {"ab" + bytes({0x1D, 0x28, 0x6B, 0xFF, 0xFF}) + "cd", "ab"},
      {"a\r\nb\x01\x09\xFE", "a\r\nb\xC5\x9F"},
      {"", ""},
  };
  // In the case with FF FF as its length the command claims 65535 bytes but only "cd" follows, so
  // the rest of the job is dropped and "ab" remains.
  for (const auto& c : cases)
    EXPECT_EQ(hex(hardware::printer_service::text_of_job(c.job)), hex(c.text)) << c.text;
  const std::string slip = hardware::printer_service::text_of_job(golden_receipt());
  // The last 12 characters are "YOKTUR" and six newlines, which shows that the feeds survive and
  // the cut command leaves nothing behind.
  EXPECT_EQ(slip.substr(slip.size() - 12), "YOKTUR\n\n\n\n\n\n");
  EXPECT_NE(slip.find("MALİ DEĞERİ YOKTUR"), std::string::npos);
}

TEST(SocketAddresses, only_numeric_addresses_with_a_port_parse) {
  // Port 0 and a numeric scope after "%" are accepted, and an IPv6 address needs its brackets.
  for (const char* good : {"127.0.0.1:9100", "[::1]:19102", "[fe80::1%2]:80", "10.0.0.1:0"}) {
    EXPECT_TRUE(platform::parse_numeric_sockaddr(good).ok()) << good;
  }
  // Host names are refused and not looked up. An octet with a leading zero, a missing port and a
  // port above 65535 fail as well, all with the same error text.
  for (const char* bad : {"printer.local:9100", "::1", "[::1]", "127.0.0.1", "127.0.0.01:80", "1.2.3.4:65536",
                          "1.2.3.4:", ":80", "", "[::1]:x", "1.2.3.4:123456"}) {
    auto r = platform::parse_numeric_sockaddr(bad);
    // Stops here on an address that parsed, because error() is only meaningful on a failed result.
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "invalid socket address syntax");
  }
}

TEST(TerminalMessages, each_brand_has_its_forms) {
  using hardware::pos_sale_message;
  using hardware::pos_test_message;
  EXPECT_EQ(pos_test_message("INGENICO"), R"({"TransactionType":"Echo"})");
  EXPECT_EQ(pos_test_message("beko"), R"({"command":"HEARTBEAT"})");
  EXPECT_EQ(pos_test_message("Token"), R"({"command":"HEARTBEAT"})");
  EXPECT_EQ(hex(pos_test_message("PROFILO")), "02 00 04 45 43 48 4f 03 0c");
  EXPECT_EQ(pos_test_message("VERA"), "STATUS\n");

  // This form carries whole hundredths, rounded: 19.99 * 100 is slightly below 1999 as a double,
  // and cutting it off would charge 1998.
  EXPECT_EQ(pos_sale_message("INGENICO", 19.99, "CREDIT_CARD", "u"),
            R"({"TransactionType":"Card","Amount":1999,"CurrencyCode":"949"})");
  EXPECT_EQ(pos_sale_message("ingenico", 12.5, "CASH", "u"),
            R"({"TransactionType":"Cash","Amount":1250,"CurrencyCode":"949"})");
  // A negative amount is sent as 0.
  EXPECT_EQ(pos_sale_message("INGENICO", -5, "CASH", "u"),
            R"({"TransactionType":"Cash","Amount":0,"CurrencyCode":"949"})");
  // The double nearest 1.005 lies just below it, so times 100 it is under 100.5 and rounds to 100,
  // not 101.
  EXPECT_EQ(pos_sale_message("INGENICO", 1.005, "CASH", "u"),
            R"({"TransactionType":"Cash","Amount":100,"CurrencyCode":"949"})");
  // Here the amount stays a JSON number in whole currency units, and the sale's id goes out with
  // "ERP-" before it.
  EXPECT_EQ(pos_sale_message("BEKO", 12.5, "CASH", "abc"),
            R"({"command":"CASH_SALE","totalAmount":12.5,"currency":"TRY","external_id":"ERP-abc"})");
  EXPECT_EQ(pos_sale_message("TOKEN", 100, "CREDIT_CARD", "abc"),
            R"({"command":"SALE","totalAmount":100,"currency":"TRY","external_id":"ERP-abc"})");
  // The number is written with enough digits to read back as the same double, with no rounding to
  // two decimals.
  EXPECT_NE(pos_sale_message("BEKO", 0.1 + 0.2, "CASH", "x").find("\"totalAmount\":0.30000000000000004,"),
            std::string::npos);
  // A sale frame is 02, a two-byte length, the text, 03 and a check byte. "CASH|12.50|TRY" has 14
  // characters, hence 00 0e, and the check byte 63 is the XOR of everything after the 02, the
  // length and the 03 included.
  EXPECT_EQ(hex(pos_sale_message("PROFILO", 12.5, "CASH", "")),
            "02 00 0e 43 41 53 48 7c 31 32 2e 35 30 7c 54 52 59 03 63");
  EXPECT_EQ(hex(pos_sale_message("INPOS", 100, "CREDIT_CARD", "")),
            "02 00 0f 53 41 4c 45 7c 31 30 30 2e 30 30 7c 54 52 59 03 57");
  EXPECT_EQ(hex(pos_sale_message("INPOS", 19.99, "CREDIT_CARD", "")),
            "02 00 0e 53 41 4c 45 7c 31 39 2e 39 39 7c 54 52 59 03 6f");
  // 0.125 is exact in binary, so it is a true tie and goes to the even digit: "0.12".
  EXPECT_EQ(hex(pos_sale_message("INPOS", 0.125, "CREDIT_CARD", "")),
            "02 00 0d 53 41 4c 45 7c 30 2e 31 32 7c 54 52 59 03 57");
  // A brand without a form of its own gets a text line, which carries the payment method as it was
  // given.
  EXPECT_EQ(pos_sale_message("GENERIC", 12.5, "CREDIT_CARD", ""), "SALE|12.50|CREDIT_CARD|TRY\n");
}

// The brand key is the brand upper-cased by Unicode's rules, whatever the locale: a dotless ı
// or a long ſ upper-cases to an ASCII letter; a dotted İ, an accented or a Cyrillic letter does not.
TEST(TerminalMessages, brand_keys_upper_case_by_unicode_rules) {
  // The framed message is built with its length, 9, because its second byte is NUL and would end
  // the string.
  const std::string ingenico = R"({"TransactionType":"Echo"})", beko = R"({"command":"HEARTBEAT"})",
                    inpos = std::string(
                        "\x02\x00\x04"
                        "ECHO"
                        "\x03\x0C",
                        9),
                    text = "STATUS\n";
  // Some letters upper-case to two: the ligature U+FB01 becomes "FI", so that spelling matches,
  // while "toﬅ" becomes "TOST" and falls back to the text form. A mapping of one letter to one
  // would miss the first. "tokеn" is written with a Cyrillic е.
  const std::pair<const char*, const std::string*> cases[] = {
      {"ingenico", &ingenico}, {"ıngenıco", &ingenico},
      {"İNGENİCO", &text},     {"ingénico", &text},
      {"Token", &beko},        {"toﬅ", &text},
      {"tokеn", &text},        {"beko", &beko},
      {"ınpos", &inpos},       {"ınpoſ", &inpos},
      {"profılo", &inpos},     {"pro\uFB01lo", &inpos},
      {"generic", &text},      {"", &text},
  };
  for (const auto& [brand, form] : cases)
    EXPECT_EQ(hex(hardware::pos_test_message(brand)), hex(*form)) << brand;
}

// A letter on either side spoils a match, as in "NOK" and "OKC", while an underscore, quote or
// full stop counts as a border. Case matters too: "ok" alone fails, and "ok? OK." passes through
// its second word.
TEST(TerminalReplies, keywords_count_only_as_whole_words) {
  const std::initializer_list<std::string_view> pay = {"APPROVED", "Success", "OK"};
  for (const char* yes : {"OK", "TRANSACTION_OK", R"({"status":"Success"})", "APPROVED\r\n", "ok? OK."}) {
    EXPECT_TRUE(hardware::reply_has_word(yes, pay)) << yes;
  }
  for (const char* no : {"NOK", "TOKEN", "Unsuccessful", "OKC", "BOOKED", "APPR", "ok", "", "ECHO"}) {
    EXPECT_FALSE(hardware::reply_has_word(no, pay)) << no;
  }
}

// Protocol names are compared exactly: "12.000,1.234" gives the number after the comma for "CAS"
// but nothing for "cas". A sign may stand apart from its digits, so "-  0.150" is -0.15, and a
// text that forms no single number gives no weight.
TEST(ScaleFrames, each_protocol_takes_its_weight) {
  struct Case {
    std::string bytes, protocol;
    std::optional<double> weight;
  } cases[] = {
      {"ST,GS,+  1.234kg\r\n", "CAS", 1.234},
      {"1.234,", "CAS", std::nullopt},
      {"12.000,1.234", "CAS", 1.234},
      {"12.000,1.234", "cas", std::nullopt},
      {"12.000,1.234", "GENERIC", std::nullopt},
      {"ST,+001.234kg", "TEM", 1.234},
      {"ST,+001.234kgST,+001.234kg", "TEM", std::nullopt},
      {"  0.500 kg", "DIBAL", 0.5},
      {"NET:   1.234 kg", "GENERIC", 1.234},
      {"W\xC2\xA0"
       "5.",
       "GENERIC", 5},
      {".5", "OTHER", 0.5},
      {"007.50", "TEM", 7.5},
      {".", "TEM", std::nullopt},
      {"", "GENERIC", std::nullopt},
      {"1.2.3", "TEM", std::nullopt},
      {"ST,GS,-  0.150kg", "CAS", -0.15},
      {"NET -0.150 kg", "GENERIC", -0.15},
      {"\xFF"
       "2.5",
       "TEM", 2.5},
  };
  for (const auto& c : cases) {
    auto w = hardware::parse_scale_weight(c.bytes, c.protocol);
    // Must stop the test on a mismatch, because the comparison below reads both optionals.
    ASSERT_EQ(w.has_value(), c.weight.has_value()) << c.bytes << " / " << c.protocol;
    if (w) {
      EXPECT_DOUBLE_EQ(*w, *c.weight) << c.bytes;
    }
  }
}

TEST(ScaleFrames, a_weight_is_sent_only_when_it_moves_more_than_half_a_gram) {
  // Carries the last weight sent from one call to the next; empty means that the first weight
  // always goes out.
  std::optional<double> last;
  std::vector<std::string> sent;
  // 1.2344 is 0.0004 from 1.2340 and is held back. 1.2346 is sent because it is compared with the
  // last weight sent, 0.0006 away, and not with the last one read, which is only 0.0002 away. This
  // way a slow drift is still reported.
  for (const char* frame : {"1.2340", "1.2344", "1.2346", "1.2346", "junk"}) {
    for (const auto& e : hardware::handle_data(frame, "GENERIC", last))
      sent.push_back(e.name + " " + e.payload.dump());
  }
  EXPECT_EQ(sent,
            (std::vector<std::string>{
                "scale-weight {\"value\":1.234,\"unit\":\"kg\",\"is_stable\":true}", "scale-status true",
                "scale-weight {\"value\":1.2346,\"unit\":\"kg\",\"is_stable\":true}", "scale-status true"}));
  last = 1.0;
  // A step of half a gram is not more than half a gram, so neither a weight nor a status goes out.
  EXPECT_TRUE(hardware::handle_data("1.0005", "TEM", last).empty());
}

// The reader's joining, read by read: "~" stands for a pass on which the line was quiet.
TEST(ScaleMessages, reads_become_messages_once_the_link_has_shown_an_end) {
  // Exactly the longest tail that is still kept; the last two cases test this length and one byte
  // more.
  const std::string k256(256, 'k');
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> messages;
  } cases[] = {
      {"without an end each read is a message", {" 1.2", "50 kg", "~", "W 1"}, {" 1.2", "50 kg", "W 1"}},
      {"the bytes before the first end are dropped", {"50 kg\r\n  1.250 kg\r\n"}, {"  1.250 kg"}},
      {"a read that starts the joining keeps its tail", {"0 kg\r\n  1.2", "50 kg\r", "\n"}, {"  1.250 kg"}},
      {"CR, LF and ETX end messages; empty ones are left out",
       {"\n", "a\rb\nc\x03\x02Z\x03\r\n\r\n"},
       {"a", "b", "c", "\x02Z"}},
      {"the tail is joined across several reads",
       {"\n", "S", "T,GS,+", "  1.250", "kg", "\r\n"},
       {"ST,GS,+  1.250kg"}},
      {"a quiet line ends the kept message, once", {"\n", "  1.250 kg", "~", "~"}, {"  1.250 kg"}},
      {"a quiet line before any end gives nothing more", {"  1.250 kg", "~"}, {"  1.250 kg"}},
      {"256 kept bytes still join the read that ends them", {"\n", k256, "1\r"}, {k256 + "1"}},
      {"more than 256 kept bytes are dropped up to the next end",
       {"\n", k256 + "k", "  1.250 kg", "~", "\r  2.000 kg\r"},
       {"  2.000 kg"}},
  };
  for (const auto& c : cases) {
    // Each case needs a new assembler, since it remembers both its tail and whether an end has
    // been seen.
    hardware::MessageAssembler a;
    std::vector<std::string> got;
    for (const auto& read : c.reads) {
      if (read == "~") {
        // A quiet pass may give the kept tail as a message, or nothing when no tail is kept or an
        // overlong one is being skipped.
        if (auto m = a.quiet()) got.push_back(*m);
      } else {
        for (auto& m : a.feed(read)) got.push_back(std::move(m));
      }
    }
    EXPECT_EQ(got, c.messages) << c.name;
  }
}

TEST(ScaleMessages, a_stream_cut_anywhere_gives_the_same_messages) {
  // The stream opens with an end, so joining is on before the first weight; without it the early
  // cuts would come out as messages of their own.
  const std::string stream = "\r\nST,GS,+  1.250kg\r\n\x02  0.500\x03W  01.250\r  2.000 kg\n";
  const std::vector<std::string> whole = {"ST,GS,+  1.250kg", "\x02  0.500", "W  01.250", "  2.000 kg"};
  for (std::size_t i = 0; i <= stream.size(); ++i) {
    // Starting j at i covers every pair of cuts, empty reads among them. Cuts between CR and LF
    // are included too, and they must not produce an empty message.
    for (std::size_t j = i; j <= stream.size(); ++j) {
      hardware::MessageAssembler a;
      std::vector<std::string> got;
      for (auto read : {stream.substr(0, i), stream.substr(i, j - i), stream.substr(j)})
        for (auto& m : a.feed(read)) got.push_back(std::move(m));
      EXPECT_EQ(got, whole) << "cut at " << i << " and " << j;
    }
  }
}

TEST(ScaleMessages, a_reset_link_starts_over_without_what_it_kept) {
  hardware::MessageAssembler a;
  // The newline switches the joining on, and "  1.2" is kept as a tail and not returned.
  EXPECT_EQ(a.feed("\n  1.2"), std::vector<std::string>{});
  // Without this the next read would be joined to the old tail and held back, mixing the weights
  // of two connections.
  a.reset();
  // A new link: nothing kept, and no end seen yet, so a read is a message by itself again.
  EXPECT_EQ(a.feed("50 kg"), std::vector<std::string>{"50 kg"});
  // The read above was already given out, so a quiet line must not give it a second time.
  EXPECT_EQ(a.quiet(), std::nullopt);
}

}  // namespace
}  // namespace tarnik
