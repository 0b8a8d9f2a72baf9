/*
 * Talks to a payment terminal over TCP: it builds the request in the wire format of the configured
 * brand, sends it on a fresh connection and turns the reply into a verdict. A call first copies
 * the configuration, so the mutex is free again before the network is touched, and a change made
 * meanwhile applies to the next call. brand_key folds brand names into four families; the test
 * message, the sale message and the reply form all branch on that key, so a new family has to be
 * added to each of them.
 */
#include "hardware/pos_service.h"

#include <cmath>
#include <limits>

#include "platform/printers.h"
#include "platform/tcp.h"
#include "util/cp1254.h"
#include "util/decimal_text.h"
#include "util/panic.h"

namespace tarnik::hardware {

// Only three values are given, so enabled keeps its default of false: until update_config brings a
// configuration with the switch on, pay() answers kPosDisabledText.
PosConfig PosService::built_in_config() { return PosConfig{"192.168.1.100", 4000, "GENERIC"}; }

PosService::PosService() : PosService(PosTimeouts{}) {}

PosService::PosService(PosTimeouts timeouts)
    : config_(std::make_shared<PosConfigMutex>(built_in_config())), timeouts_(timeouts) {}

void PosService::update_config(PosConfig config) {
  auto g = config_->lock();
  // When the lock reports an error the new configuration is dropped and the caller is not told;
  // config() returns that error and copy() panics on it.
  if (g) **g = std::move(config);
}

Result<PosConfig> PosService::config() const {
  TARNIK_TRY_ASSIGN(auto g, config_->lock());
  return PosConfig(*g);
}

PosConfig pos_config_from_settings(const AppSettings& s) {
  return PosConfig{
      s.pos_ip.value_or("192.168.1.100"),
      s.pos_port.value_or(4000),
      s.pos_brand.value_or("GENERIC"),
      s.pos_enabled,
  };
}

namespace {

// The brand upper-cased by Unicode's full case mapping, whatever the locale. A key is compared
// with ASCII names only, so besides a-z just the letters whose upper case is ASCII matter
// (dotless ı, long ſ, ß and the Latin ligatures); every other character is kept as it is,
// as its upper case can never make an ASCII name.
std::string brand_key(std::string_view brand) {
  std::string k;
  k.reserve(brand.size());
  for (std::size_t i = 0; i < brand.size();) {
    const auto c = static_cast<unsigned char>(brand[i]);
    if (c < 0x80) {
      k += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
      ++i;
      continue;
    }
    static constexpr struct {
      std::string_view from, to;
    } kToAscii[] = {
        {"\u0131", "I"},  {"\u017F", "S"},   {"\u00DF", "SS"},  {"\uFB00", "FF"}, {"\uFB01", "FI"},
        {"\uFB02", "FL"}, {"\uFB03", "FFI"}, {"\uFB04", "FFL"}, {"\uFB05", "ST"}, {"\uFB06", "ST"},
    };
    bool mapped = false;
    for (const auto& m : kToAscii) {
      // Tested only where a character starts. "ınpos" takes the first entry here, and its ASCII
      // letters the branch above, which gives "INPOS".
      if (brand.substr(i).starts_with(m.from)) {
        k += m.to;
        i += m.from.size();
        mapped = true;
        break;
      }
    }
    // Goes one byte at a time. The remaining bytes of a multi-byte character are continuation
    // bytes, which begin no table entry, so they cannot match by accident.
    if (!mapped) k += brand[i++];
  }
  // Aliases fold here: "token" gives BEKO and "Profilo" gives INPOS. Every name not listed,
  // GENERIC and the empty one included, gives TEXT, the plain line protocol.
  if (k == "BEKO" || k == "TOKEN") return "BEKO";
  if (k == "INPOS" || k == "PROFILO") return "INPOS";
  if (k == "INGENICO") return k;
  return "TEXT";
}

std::string two_decimals(double v) { return util::fixed_text(v, 2); }

// The amount in hundredths as an integer text. Rounding matters: 0.29 * 100 is slightly below 29
// in binary, and cutting the fraction would send 28. The negated test also sends NaN to "0" along
// with zero and negative amounts, and the upper bound keeps llround inside the range of long long.
std::string kurus(double amount) {
  const double p = amount * 100.0;
  if (!(p > 0)) return "0";
  if (p >= 9.2e18) return std::to_string(std::numeric_limits<long long>::max());
  return std::to_string(std::llround(p));
}

}  // namespace

std::string pos_test_message(std::string_view brand) {
  const std::string k = brand_key(brand);
  if (k == "INGENICO") return R"({"TransactionType":"Echo"})";
  if (k == "BEKO") return R"({"command":"HEARTBEAT"})";
  // The length 9 is passed because the second byte is NUL, at which a plain C string would end.
  // The literal is split so that the E of ECHO is not read as another digit of the hex escape
  // \x04.
  if (k == "INPOS")
    return std::string(
        "\x02\x00\x04"
        "ECHO"
        "\x03\x0C",
        9);
  return "STATUS\n";
}

std::string pos_sale_message(std::string_view brand, double amount, std::string_view method,
                             std::string_view external_id) {
  const std::string k = brand_key(brand);
  // The match is exact and case-sensitive. For the three named families every method other than
  // "CASH" becomes a card sale; the text line passes the method on as given.
  const bool cash = method == "CASH";
  if (k == "INGENICO") {
    return std::string(R"({"TransactionType":")") + (cash ? "Cash" : "Card") + R"(","Amount":)" +
           kurus(amount) + R"(,"CurrencyCode":"949"})";
  }
  if (k == "BEKO") {
    return std::string(R"({"command":")") + (cash ? "CASH_SALE" : "SALE") + R"(","totalAmount":)" +
           util::shortest_text(amount) + R"(,"currency":"TRY","external_id":"ERP-)" +
           std::string(external_id) + R"("})";
  }
  if (k == "INPOS") {
    const std::string body = std::string(cash ? "CASH" : "SALE") + "|" + two_decimals(amount) + "|TRY";
    std::string frame;
    frame += '\x02';
    // Length of the body alone, high byte first. For 12.50 on a card the body is "SALE|12.50|TRY",
    // 14 bytes, so the two length bytes are 00 0E.
    frame += static_cast<char>((body.size() >> 8) & 0xFF);
    frame += static_cast<char>(body.size() & 0xFF);
    frame += body;
    frame += '\x03';
    unsigned char x = 0;
    // The check byte is the XOR of everything after the leading 0x02: both length bytes, the body
    // and the closing 0x03. It has to be computed after the 0x03 is appended and before the check
    // byte itself is.
    for (std::size_t i = 1; i < frame.size(); ++i) x ^= static_cast<unsigned char>(frame[i]);
    frame += static_cast<char>(x);
    return frame;
  }
  return "SALE|" + two_decimals(amount) + "|" + std::string(method) + "|TRY\n";
}

ReplyForm pos_reply_form(std::string_view brand) {
  const std::string k = brand_key(brand);
  if (k == "INPOS") return ReplyForm::Frame;
  if (k == "TEXT") return ReplyForm::Line;
  return ReplyForm::Json;
}

PosConfig PosService::copy() const {
  auto g = config_->lock();
  if (!g) panic(g.error());
  return **g;
}

Result<std::string> PosService::test_connection() const {
  const PosConfig cfg = copy();
  const std::string address = cfg.address + ":" + std::to_string(cfg.port);
  auto parsed = platform::parse_numeric_sockaddr(address);
  if (!parsed) return err("Geçersiz IP adresi");
  auto conn = platform::TcpStream::connect(*parsed, timeouts_.test_connect_ms);
  if (!conn) return err("Bağlantı hatası (" + address + "): " + conn.error());
  TARNIK_TRY(conn->send_all(pos_test_message(cfg.brand)));
  const TerminalReply reply =
      read_reply(*conn, pos_reply_form(cfg.brand), ReplyCall::Test, timeouts_.test_reply_ms,
                 timeouts_.test_reply_max, timeouts_.reply_quiet_ms);
  // Only silence that ended in a time-out or a receive error counts as no answer. If the terminal
  // closes without a byte, the empty text goes on to the word check and ends in the busy message.
  if (reply.bytes.empty() && (reply.end == ReplyEnd::Bound || reply.end == ReplyEnd::Error)) {
    return err("Cihazdan yanıt alınamadı: " + reply.error);
  }
  // The test keeps its own rule: one of its words anywhere in the reply.
  const std::string text = util::lossy_utf8(reply.bytes);
  if (reply_has_word(text, {"OK", "APPROVED", "Success", "ECHO"})) {
    return cfg.brand + " Terminali (" + address + ") Aktif ve Hazır.";
  }
  return err("Bağlantı kuruldu ancak cihaz meşgul: " + text);
}

Result<std::string> PosService::process_payment(double amount, const std::string& method) const {
  // Reduces the verdict to success or error text. A caller that must tell a refusal from a sale
  // that may have been charged needs pay(), since the kind is lost here.
  PosVerdict v = pay(amount, method);
  if (v.approved()) return std::move(v.text);
  return err(std::move(v.text));
}

PosVerdict PosService::pay(double amount, const std::string& method) const {
  using Kind = PosVerdict::Kind;
  const PosConfig cfg = copy();
  if (!cfg.enabled) return {Kind::Failed, kPosDisabledText, {}};
  // An infinite or NaN amount would reach the terminal as "inf" or "nan" in its message.
  if (!std::isfinite(amount)) return {Kind::Failed, kPosBadAmountText, {}};
  const std::string address = cfg.address + ":" + std::to_string(cfg.port);
  // Comes after the switch and amount checks, so a simulated payment obeys both, and before the
  // address is parsed, so an empty address never reaches the parser.
  if (cfg.address.empty() || cfg.address == "127.0.0.1") {
    return {Kind::Approved,
            "SİMÜLASYON MODU: " + cfg.brand + " terminali üzerinden " + two_decimals(amount) + " TL " +
                method + " tahsilatı simüle edildi.",
            {}};
  }
  auto parsed = platform::parse_numeric_sockaddr(address);
  if (!parsed) return {Kind::Failed, "Geçersiz IP", {}};
  auto conn = platform::TcpStream::connect(*parsed, timeouts_.payment_connect_ms);
  if (!conn) return {Kind::Failed, "Terminal bağlantı hatası (" + address + "): " + conn.error(), {}};
  // This is the dividing line for the result: up to here each failure is Failed, while after a
  // successful send no path returns Failed, because the terminal may already have acted on the
  // sale.
  if (auto sent = conn->send_all(pos_sale_message(cfg.brand, amount, method, platform::uuid_v4())); !sent) {
    return {Kind::Failed, sent.error(), {}};
  }
  const ReplyForm form = pos_reply_form(cfg.brand);
  const TerminalReply reply = read_reply(*conn, form, ReplyCall::Sale, timeouts_.payment_reply_ms,
                                         timeouts_.payment_reply_max, timeouts_.reply_quiet_ms);
  std::string text = util::lossy_utf8(reply.bytes);
  // The verdict rests on the raw reply and its form; the decoded text only goes into messages.
  // Unknown leaves the switch and gets its wording below.
  switch (judge_sale_reply(form, reply)) {
    case SaleVerdict::Approved:
      return {Kind::Approved, "İşlem Başarılı (" + cfg.brand + "). Fiş ÖKC üzerinden kesildi.", text};
    case SaleVerdict::Refused:
      return {Kind::Refused, cfg.brand + " Hatası: " + text, text};
    case SaleVerdict::TimedOut:
      return {Kind::TimedOut, "POS İşlem Zaman Aşımı: " + reply.error, text};
    case SaleVerdict::Unknown:
      break;
  }
  // A receive error keeps its own text; any other reply is quoted as a refusal is.
  if (reply.end == ReplyEnd::Error) return {Kind::Unknown, "POS İşlem Zaman Aşımı: " + reply.error, text};
  return {Kind::Unknown, cfg.brand + " Hatası: " + text, text};
}

}  // namespace tarnik::hardware
