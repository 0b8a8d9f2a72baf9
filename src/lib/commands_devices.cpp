// Devices: printers (receipts, order slips, shelf labels, HTML documents, the system's list),
// the scale's connection test, the payment terminal and the serial ports.
//
// Receipts and labels hold the Database mutex until printing has ended, so a print reads and
// sends one consistent state; every printer wait is bounded, so the lock is always given back.
// The order slip and HTML printing take no lock while they print.
#include <chrono>
#include <cstdio>
#include <ctime>

#include "hardware/escpos.h"
#include "hardware/printer_service.h"
#include "hardware/tspl.h"
#include "lib/commands.h"
#include "platform/printers.h"
#include "platform/serial.h"
#include "platform/tcp.h"
#include "util/time.h"

namespace tarnik::commands {
namespace {

namespace ps = hardware::printer_service;

// Works on the Database reference it is given and takes no lock itself; print_receipt calls it
// inside with_db.
Status print_stored_receipt(db::Database& d, const std::string& sale_id) {
  TARNIK_TRY_ASSIGN(const AppSettings s, d.get_app_settings());
  std::optional<db::Sale> sale;
  // "LAST" is a reserved word here: it takes the first entry of get_recent_sales() and is not
  // looked up as an id.
  if (sale_id == "LAST") {
    TARNIK_TRY_ASSIGN(const auto recent, d.get_recent_sales());
    if (recent.empty()) return err("Henüz satış yapılmamış");
    sale = recent.front();
  } else {
    // Two outcomes are kept apart: a failed query returns its own error, while a successful one
    // with an empty optional gives the not-found message.
    TARNIK_TRY_ASSIGN(sale, d.get_sale_by_id(sale_id));
    if (!sale) return err("Satış bulunamadı");
  }
  // Must use sale->id, because sale_id may still hold the word "LAST".
  TARNIK_TRY_ASSIGN(const auto items, d.get_sale_details(sale->id));
  const std::string header = s.receipt_header.value_or("TARNIK");
  // The HTML route needs a template, a port and the mode "SYSTEM" together; if one is absent the
  // built slip below is sent instead. The port setting then serves as the printer name. A template
  // stored as "" still counts as present, and the footer setting is not used on this route.
  if (s.receipt_custom_html && s.receipt_printer_port && s.receipt_printer_mode &&
      *s.receipt_printer_mode == "SYSTEM") {
    return ps::print_html(hardware::fill_receipt_template(*s.receipt_custom_html, *sale, items, header),
                          *s.receipt_printer_port);
  }
  const std::string slip =
      hardware::build_receipt(*sale, items, header, s.receipt_footer.value_or("Teşekkür Ederiz"));
  // value_or replaces absent settings alone, so an empty text that was stored is passed on as it
  // is. With nothing set, the slip goes to "USB", "USB001" at 9600.
  return ps::send_to_printer(s.receipt_printer_mode.value_or("USB"),
                             s.receipt_printer_port.value_or("USB001"), s.receipt_printer_baud.value_or(9600),
                             slip);
}

// Fills a Sale that is not stored, so that build_receipt can be reused for an order. The total
// comes from the caller and is not checked against the items. A custom HTML template is ignored
// here, even when receipts use one.
Status print_order_slip(const CoreState& state, const std::vector<db::SaleItem>& items, double total) {
  TARNIK_TRY_ASSIGN(const auto settings,
                    with_db(state, [](db::Database& d) { return d.get_app_settings(); }));
  db::Sale sale;
  sale.id = sale.branch_id = sale.user_id = "TEMP";
  sale.payment_method = "ORDER";
  sale.created_at = util::utc_stamp();
  sale.total_amount = total;
  const std::string header = "SİPARİŞ FİŞİ - " + settings.receipt_header.value_or("TARNIK");
  const std::string slip =
      hardware::build_receipt(sale, items, header, "Bu bir sipariş fişidir, mali değeri yoktur.");
  return ps::send_to_printer(settings.receipt_printer_mode.value_or("USB"),
                             settings.receipt_printer_port.value_or("USB001"),
                             settings.receipt_printer_baud.value_or(9600), slip);
}

// Searches the whole product list for the id; the first match is printed and the printer's result,
// good or bad, is the answer.
Status print_label(db::Database& d, const std::string& product_id) {
  TARNIK_TRY_ASSIGN(const AppSettings settings, d.get_app_settings());
  TARNIK_TRY_ASSIGN(const auto products, d.get_products());
  for (const auto& p : products) {
    if (p.id != product_id) continue;
    return ps::send_to_printer(settings.label_printer_mode.value_or("USB"),
                               settings.label_printer_port.value_or("USB001"),
                               settings.label_printer_baud.value_or(9600), hardware::build_label(p));
  }
  // Reached when no product has the id, an empty list included; a printer error has already
  // returned from inside the loop.
  return err("Ürün bulunamadı");
}

// Tries the configuration passed in, not the stored one, so values can be tested before they are
// saved. No weight is requested: success means that the serial port opened or the TCP connection
// was made.
Result<std::string> test_scale(const Json& value) {
  auto cfg = ScaleConfig::from_json_value(value);
  if (!cfg) return err("Konfigürasyon Hatası: " + cfg.error());
  // The comparison is exact; a configuration with another mode that passed parsing goes to the
  // network branch.
  if (cfg->mode == "SERIAL") {
    auto port = platform::SerialPort::open(cfg->com_port, cfg->baud_rate, 500, 500);
    if (!port) return err("Seri port bağlantı hatası: " + port.error());
    return std::string("Bağlantı başarılı! Cihaz algılandı.");
  }
  // A malformed address returns the parser's own error, without the prefix that a failed
  // connection gets below.
  TARNIK_TRY_ASSIGN(const auto addr,
                    platform::parse_numeric_sockaddr(cfg->ip + ":" + std::to_string(cfg->port)));
  auto conn = platform::TcpStream::connect(addr, 2000);
  if (!conn) return err("Ağ bağlantı hatası: " + conn.error());
  return std::string("Bağlantı başarılı! IP üzerinden erişildi.");
}

}  // namespace

std::vector<CommandSpec> devices() {
  return {
      {"test_scale_connection", true, [](Args& a) { return answer(test_scale(a.value("config"))); }},
      {"test_pos_terminal", true, [](Args& a) { return answer(a.state()->pos.test_connection()); }},
      {"trigger_pos_payment", true,
       [](Args& a) {
         // Named locals fix the order in which the arguments are read; inside one call's argument
         // list C++ leaves that order unspecified.
         const double amount = a.number("amount");
         const std::string method = a.text("paymentMethod");
         return answer(a.state()->pos.process_payment(amount, method));
       }},
      {"fetch_system_printers", true, [](Args&) { return answer(platform::list_printers()); }},
      {"print_receipt", true,
       [](Args& a) {
         const std::string id = a.text("saleId");
         return answer(with_db(*a.state(), [&](db::Database& d) { return print_stored_receipt(d, id); }));
       }},
      {"print_temp_receipt", true,
       [](Args& a) {
         auto items = a.list<db::SaleItem>("items");
         const double total = a.number("total");
         return answer(print_order_slip(*a.state(), items, total));
       }},
      {"print_html_content", true,
       [](Args& a) {
         const std::string html = a.text("html");
         const std::string printer = a.text("printerName");
         return answer(ps::print_html(html, printer));
       }},
      {"print_shelf_label", true,
       [](Args& a) {
         const std::string id = a.text("productId");
         return answer(with_db(*a.state(), [&](db::Database& d) { return print_label(d, id); }));
       }},
      {"list_available_ports", false, [](Args&) { return answer(platform::enumerate_serial_ports()); }},
  };
}

}  // namespace tarnik::commands
