// The device commands through the real dispatcher, on a store in a fresh folder, with the
// printers and the scale on loopback peers and pseudo-terminals.
#include <gtest/gtest.h>

#include <regex>

#include "app_settings/settings_fixture.h"
#include "device_fixtures.h"
#include "sales/sales_fixture.h"
#include "support/loopback.h"

namespace tarnik::test {
namespace {

using namespace std::chrono_literals;

// Runs device commands by name through `run` and checks their JSON answer or error text, along
// with the bytes or files that reached the device. A test usually stores settings first, because
// the commands read the printer or terminal address from there, then adds products and sales, and
// then issues the command. The helpers write sales and items straight into the tables, with chosen
// ids and times, so that the printed output is predictable. The peers are loopback sockets, a
// pseudo-terminal, and shell scripts that take the place of the system's print programs.
class DeviceCommands : public SalesStore {
 protected:
  // Stores the settings: the minimal record with these members.
  void settings(const Json& extra) {
    // This helper does not carry over members from an earlier call, so the payment test passes the
    // terminal's address again when it switches `pos_enabled` on.
    Answer a = run("save_app_settings", {{"settings", minimal_json_with(extra)}});
    ASSERT_TRUE(a.ok) << a.json;
  }
  void sale(const std::string& id, const std::string& created_at, double total) {
    exec("PRAGMA foreign_keys=OFF");
    exec(
        "INSERT INTO sales (id, branch_id, user_id, total_amount, discount_amount, payment_method, "
        "created_at) "
        "VALUES ('" +
        id + "', 'main', 'u1', " + std::to_string(total) + ", 0, 'CASH', '" + created_at + "')");
  }
  void item(const std::string& id, const std::string& sale_id, const std::string& product_id, double qty,
            double unit, double total) {
    // `std::to_string` writes a double with six decimals, so 12.5 enters the SQL as 12.500000. The
    // tax is fixed at 0, and the total is taken as given, not worked out from quantity and price.
    exec(
        "INSERT INTO sale_items (id, sale_id, product_id, quantity, unit_price, tax_amount, total_price) "
        "VALUES ('" +
        id + "', '" + sale_id + "', '" + product_id + "', " + std::to_string(qty) + ", " +
        std::to_string(unit) + ", 0, " + std::to_string(total) + ")");
  }
};

const std::string kRule = std::string(32, '-') + "\n";

TEST_F(DeviceCommands, the_last_sale_prints_byte_for_byte_at_a_network_printer) {
  // The sign in a POSIX zone is reversed: `-3` means three hours ahead of UTC. The sale at
  // 10:20:30 UTC therefore has to print as 13:20:30, whatever zone the machine uses.
  LocalZone istanbul("<+03>-3");
  product("p1", "869", "Çay 500 g", 10, 12.5);
  product("p2", "", "Şeker", 10, 11.5);
  // An older sale has to exist so that "LAST" has something to choose between; the receipt must
  // carry S2.
  sale("S1", "2025-01-14T09:00:00+00:00", 1);
  sale("S2", "2025-01-15T10:20:30.123456789+00:00", 36.5);
  item("i1", "S2", "p1", 2, 12.5, 25);
  item("i2", "S2", "p2", 1, 11.5, 11.5);
  // Port 0 lets the system pick a free port, which `sink.port()` then supplies to the settings.
  SinkPrinter sink("127.0.0.1", 0);
  settings({{"receipt_printer_mode", "ETHERNET"},
            {"receipt_printer_port", "127.0.0.1:" + std::to_string(sink.port())},
            {"receipt_header", "Kömür Market"}});
  Answer a = run("print_receipt", {{"saleId", "LAST"}});
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(a.json, "null");
  std::string golden;
  // The expected text has one byte per Turkish letter, not UTF-8: the "ö" of the header "Kömür
  // Market" is the byte F6.
  golden += std::string("\x1b\x40\x1b\x61\x01\x1b\x45\x01\x1d\x21\x11", 11) + "K\xF6m\xFCr Market\n";
  // These strings contain zero bytes, so the length is given explicitly; a plain literal would be
  // cut at the first one.
  golden +=
      std::string("\x1d\x21\x00\x1b\x45\x00\n", 7) + "BILGI FISI\n" + kRule + std::string("\x1b\x61\x00", 3);
  golden += "Tarih: 15.01.2025 13:20:30\nFis No: S2\n";
  golden += kRule + "URUN ADI         ADET     TUTAR\n" + kRule;
  // The literal is split because a hex escape takes in every hex digit after it: joined, `\xC7ay`
  // would be read as the oversized C7A. The "e" after `\xDE` below needs the same split.
  golden +=
      "\xC7"
      "ay 500 g\n  2.00     x   12.50 =    25.00\n";
  golden +=
      "\xDE"
      "eker\n  1.00     x   11.50 =    11.50\n";
  // The item lines, 2 x 12.50 = 25.00 and 1 x 11.50 = 11.50, add up to the 36.50 stored with the
  // sale.
  golden += kRule + "\x1b\x61\x02\x1b\x45\x01" + "TOPLAM: 36.50 TL\n" +
            std::string("\x1b\x45\x00\n\x1b\x61\x01", 7);
  golden += kRule +
            "Te\xFE"
            "ekk\xFC"
            "r Ederiz\nMAL\xDD"
            " DE\xD0"
            "ER\xDD"
            " YOKTUR\n\n\n\n\n\n\x1d\x56\x41\x03";
  // Compared as hex so that a mismatch in control bytes can be read in the failure message.
  EXPECT_EQ(hex(sink.bytes()), hex(golden));
}

TEST_F(DeviceCommands, a_receipt_names_its_missing_sale) {
  // Nothing listens on this port, which shows the order of work: a missing sale is reported first,
  // and the connection error appears just for S1, which exists.
  settings({{"receipt_printer_mode", "ETHERNET"},
            {"receipt_printer_port", "127.0.0.1:" + std::to_string(closed_port())}});
  EXPECT_EQ(run("print_receipt", {{"saleId", "LAST"}}).error(), "Henüz satış yapılmamış");
  sale("S1", "2025-01-14T09:00:00+00:00", 1);
  // The keyword is case-sensitive. In lower case it is looked up as an ordinary id and not found.
  EXPECT_EQ(run("print_receipt", {{"saleId", "last"}}).error(), "Satış bulunamadı");
  EXPECT_EQ(run("print_receipt", {{"saleId", "S9"}}).error(), "Satış bulunamadı");
  EXPECT_EQ(run("print_receipt", {{"saleId", "S1"}}).error(), "Yazıcıya bağlanılamadı: Connection refused");
}

TEST_F(DeviceCommands, a_system_printer_with_a_template_prints_the_filled_html) {
  LocalZone istanbul("<+03>-3");
  product("p1", "", "<b>x</b>", 1, 2);
  sale("S1", "2025-01-15T10:20:30+00:00", 2);
  item("i1", "S1", "p1", 1, 2, 2);
  settings({{"receipt_printer_mode", "SYSTEM"},
            {"receipt_printer_port", "Fis_Yazici"},
            {"receipt_custom_html", "<h1>{{header}}</h1>{{date}}{{items}}MALİ DEĞERİ YOKTUR"}});
  ScratchTmp tmp;
  StubPath stubs;
  ::setenv("STUB_DIR", stubs.dir().c_str(), 1);
  // Stands in for the browser: it copies its last argument, the page to print, to page.html and
  // writes a PDF beginning to the path given in `--print-to-pdf=`. The doubled percent sign is how
  // printf outputs a single one.
  stubs.add("chromium",
            "for a in \"$@\"; do last=\"$a\"; case \"$a\" in --print-to-pdf=*) "
            "pdf=\"${a#--print-to-pdf=}\";; esac; "
            "done; cp \"$last\" \"$STUB_DIR/page.html\"; printf '%%PDF-' > \"$pdf\"\n");
  // Writes one argument per line, so the test can check both their order and where each one ends.
  stubs.add("lp", "printf '%s\\n' \"$@\" > \"$STUB_DIR/lp.argv\"\n");
  stubs.add("lpstat", "exit 0\n");  // the queue is there
  Answer a = run("print_receipt", {{"saleId", "S1"}});
  ASSERT_TRUE(a.ok) << a.json;
  const std::string page = read_file(stubs.dir() / "page.html");
  // Position 0 means the page starts with this text. The settings give no `receipt_header`, so the
  // placeholder is filled with TARNIK.
  EXPECT_EQ(page.find("<h1>TARNIK</h1>15.01.2025 13:20:30<tr>"), 0u) << page;
  // The product is named `<b>x</b>`; its markup must arrive escaped, while the tags of the item
  // row itself stay real.
  EXPECT_NE(page.find("<td><b>&lt;b&gt;x&lt;/b&gt;</b><br/>1.00 x 2.00</td>"), std::string::npos);
  // The first 15 characters cover `-d`, the queue name and the dash that begins the next argument;
  // the rest is left unchecked.
  EXPECT_EQ(read_file(stubs.dir() / "lp.argv").substr(0, 15), "-d\nFis_Yazici\n-");
}

TEST_F(DeviceCommands, an_order_slip_uses_the_receipt_printer_with_its_fixed_header) {
  SinkPrinter sink("127.0.0.1", 0);
  settings({{"receipt_printer_mode", "ETHERNET"},
            {"receipt_printer_port", "127.0.0.1:" + std::to_string(sink.port())}});
  // An empty list with a total of zero is still a valid slip.
  Answer a = run("print_temp_receipt", {{"items", Json::array()}, {"total", 0}});
  ASSERT_TRUE(a.ok) << a.json;
  const std::string slip = sink.bytes();
  EXPECT_NE(slip.find("\x53\xDD\x50\x41\x52\xDD\xDE\x20\x46\xDD\xDE\xDD\x20\x2D\x20TARNIK\n"),
            std::string::npos);
  EXPECT_NE(slip.find("Fis No: TEMP\n"), std::string::npos);
  EXPECT_NE(slip.find("TOPLAM: 0.00 TL\n"), std::string::npos);
  EXPECT_NE(slip.find("Bu bir sipari\xFE fi\xFE"
                      "idir, mali de\xF0"
                      "eri yoktur.\nMAL"),
            std::string::npos);
  // Skips the seven characters of "Tarih: " and reads to the end of the line. The slip carries the
  // current time, so its shape is checked and not its value.
  const auto at = slip.find("Tarih: ") + 7;
  const std::string date = slip.substr(at, slip.find('\n', at) - at);
  EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)"))) << date;

  EXPECT_EQ(
      run("print_temp_receipt", {{"total", 1}}).error(),
      invalid_args("items", "print_temp_receipt", "command print_temp_receipt missing required key items"));
  // Here the key is present but its item lacks a field, so the message names that field and still
  // points to the argument `items`.
  EXPECT_EQ(run("print_temp_receipt", {{"items", Json::array({{{"sale_id", "s"}}})}, {"total", 1}}).error(),
            invalid_args("items", "print_temp_receipt", "missing field `id`"));
}

TEST_F(DeviceCommands, a_shelf_label_prints_for_active_products_only) {
  product("p1", "8690000000017", "Monitör 27\"", 1, 4999.9);
  product("p2", "", "Eski", 1, 1, 0);
  SinkPrinter sink("127.0.0.1", 0);
  ASSERT_TRUE(sink.ok());
  settings({{"label_printer_mode", "ETHERNET"},
            {"label_printer_port", "127.0.0.1:" + std::to_string(sink.port())}});
  Answer a = run("print_shelf_label", {{"productId", "p1"}});
  ASSERT_TRUE(a.ok) << a.json;
  const std::string label = sink.bytes();
  EXPECT_EQ(label.substr(0, 19), "SIZE 40 mm, 30 mm\r\n");
  // The label puts text between double quotes, so the quote in the product name has to be written
  // as `\["]` or it would end the text early.
  EXPECT_NE(label.find("\"Monit\xF6r 27\\[\"]\""), std::string::npos);
  EXPECT_NE(label.find("\"4999.90 TL\""), std::string::npos);
  // `p2`, created with a last argument of 0 that `p1` leaves out, gets the same answer as an id
  // that was never stored.
  EXPECT_EQ(run("print_shelf_label", {{"productId", "p2"}}).error(), "Ürün bulunamadı");
  EXPECT_EQ(run("print_shelf_label", {{"productId", "nope"}}).error(), "Ürün bulunamadı");
}

TEST_F(DeviceCommands, printing_a_receipt_holds_the_store_until_the_printer_is_done) {
  sale("S1", "2025-01-14T09:00:00+00:00", 1);
  settings({{"receipt_printer_mode", "SYSTEM"}, {"receipt_printer_port", "Fis_Yazici"}});
  ScratchTmp tmp;
  StubPath stubs;
  // Two marker files link the threads: the script creates `printing` once it runs, and the test
  // creates `release` to let it finish.
  const auto printing = stubs.dir() / "printing", release = stubs.dir() / "release";
  // The printer says when it has the job and finishes when the test lets it (at most 60 s).
  stubs.add("lp", "touch '" + printing.string() + "'\ni=0\nwhile [ ! -e '" + release.string() +
                      "' ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); done\n");
  // Runs on its own thread because the command does not return before the script ends, and the
  // lock has to be observed in between.
  std::thread printer([&] { EXPECT_TRUE(run("print_receipt", {{"saleId", "S1"}}).ok); });
  // Checking the lock earlier could find it free simply because the other thread had not reached
  // it yet.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(printing); }));
  // The printer has the job and the print still holds the Database lock.
  EXPECT_TRUE(state->db->held());
  std::ofstream(release) << "";
  printer.join();
  // After the join the command has returned, so the lock must be free; the next command shows that
  // the store can be used again.
  EXPECT_FALSE(state->db->held());
  EXPECT_TRUE(run("get_products").ok);
}

TEST_F(DeviceCommands, the_scale_test_opens_and_closes_without_touching_the_reader) {
  // The configuration is decoded inside the command, so a wrong type gets the command's own prefix
  // and not the usual invalid-argument text.
  EXPECT_EQ(run("test_scale_connection", {{"config", 5}}).error(),
            "Konfigürasyon Hatası: invalid type: integer `5`, expected struct ScaleConfig");
  EXPECT_EQ(
      run("test_scale_connection",
          {{"config", {{"mode", "SERIAL"}, {"com_port", "x"}, {"protocol", "CAS"}, {"ip", ""}, {"port", 1}}}})
          .error(),
      "Konfigürasyon Hatası: missing field `baud_rate`");
  // Fills in every required field, so the cases below differ just in mode and address and cannot
  // fail on a missing member.
  auto cfg = [](const std::string& mode, const std::string& port, const std::string& ip, int tcp) {
    return Json{{"config",
                 {{"mode", mode},
                  {"com_port", port},
                  {"baud_rate", 9600},
                  {"protocol", "GENERIC"},
                  {"ip", ip},
                  {"port", tcp}}}};
  };
  Pty pty;
  EXPECT_EQ(run("test_scale_connection", cfg("SERIAL", pty.path(), "", 0)).value(),
            "Bağlantı başarılı! Cihaz algılandı.");
  {
    // While this handle is open the port counts as taken and the test must fail. The block closes
    // it again. Only the start of the message is compared, as the rest is the system's wording.
    auto held = platform::SerialPort::open(pty.path(), 9600, 100, 100);
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(run("test_scale_connection", cfg("SERIAL", pty.path(), "", 0))
                  .error()
                  .rfind("Seri port bağlantı hatası: ", 0),
              0u);
  }
  EXPECT_EQ(run("test_scale_connection", cfg("SERIAL", "COM1", "", 0)).error(),
            "Seri port bağlantı hatası: No such file or directory");
  Listener l("127.0.0.1", 0);
  EXPECT_EQ(run("test_scale_connection", cfg("ETHERNET", "", "127.0.0.1", l.port())).value(),
            "Bağlantı başarılı! IP üzerinden erişildi.");
  // Mode "TCP" takes the same network path as "ETHERNET", and a refused connection is reported
  // with the network prefix.
  EXPECT_EQ(run("test_scale_connection", cfg("TCP", "", "127.0.0.1", 1)).error(),
            "Ağ bağlantı hatası: Connection refused");
  // Only a numeric address is accepted: the host name fails while the address is being read,
  // before any connection is tried.
  EXPECT_EQ(run("test_scale_connection", cfg("ETHERNET", "", "terazi.local", 1)).error(),
            "invalid socket address syntax");
}

TEST_F(DeviceCommands, payments_follow_the_saved_terminal_settings) {
  // The address is complete but `pos_enabled` is not given, so the refusal shows that the terminal
  // is off unless switched on.
  settings({{"pos_ip", "127.0.0.1"}, {"pos_port", 4000}, {"pos_brand", "INGENICO"}});
  EXPECT_EQ(run("trigger_pos_payment", {{"amount", 150}, {"paymentMethod", "CASH"}}).error(),
            "POS terminali kapalı (Ayarlar → Donanım & POS).");
  settings({{"pos_enabled", true}, {"pos_ip", "127.0.0.1"}, {"pos_port", 4000}, {"pos_brand", "INGENICO"}});
  // The answer repeats the saved brand, the method, and the amount with two decimals, so 150
  // becomes 150.00.
  EXPECT_EQ(run("trigger_pos_payment", {{"amount", 150}, {"paymentMethod", "CASH"}}).value(),
            "SİMÜLASYON MODU: INGENICO terminali üzerinden 150.00 TL CASH tahsilatı simüle edildi.");
  EXPECT_EQ(run("trigger_pos_payment", {{"amount", 150}}).error(),
            invalid_args("paymentMethod", "trigger_pos_payment",
                         "command trigger_pos_payment missing required key paymentMethod"));
  // These settings leave `pos_enabled` out again, yet the address error is what comes back: the
  // terminal test does not ask for the switch first.
  settings({{"pos_ip", "pos.local"}});
  EXPECT_EQ(run("test_pos_terminal").error(), "Geçersiz IP adresi");
}

TEST_F(DeviceCommands, printers_are_listed_and_html_is_printed_by_name) {
  StubPath stubs;
  // Each line the script prints becomes one entry of the list, in the same order.
  stubs.add("lpstat", "printf 'Etiket\\nFis_Yazici\\n'\n");
  EXPECT_EQ(run("fetch_system_printers").json, R"(["Etiket","Fis_Yazici"])");
  EXPECT_EQ(run("print_html_content", {{"html", "x"}}).error(),
            invalid_args("printerName", "print_html_content",
                         "command print_html_content missing required key printerName"));
  Answer ports = run("list_available_ports");
  ASSERT_TRUE(ports.ok) << ports.json;
  // Which ports exist depends on the machine, so an empty list passes too; just the type is
  // checked.
  EXPECT_TRUE(ports.value().is_array());
}

}  // namespace
}  // namespace tarnik::test
