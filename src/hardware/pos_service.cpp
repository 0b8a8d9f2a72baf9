#include "hardware/pos_service.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/printers.h"
#include "platform/tcp.h"
#include "util/cp1254.h"
#include "util/json.h"
#include "util/panic.h"
#include "util/utf8.h"

namespace tarnik::hardware {

PosConfig PosService::built_in_config() { return PosConfig{"192.168.1.100", 4000, "GENERIC"}; }

PosService::PosService() : PosService(PosTimeouts{}) {}

PosService::PosService(PosTimeouts timeouts)
    : config_(std::make_shared<PosConfigMutex>(built_in_config())), timeouts_(timeouts) {}

void PosService::update_config(PosConfig config) {
  auto g = config_->lock();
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
      if (brand.substr(i).starts_with(m.from)) {
        k += m.to;
        i += m.from.size();
        mapped = true;
        break;
      }
    }
    if (!mapped) k += brand[i++];
  }
  if (k == "BEKO" || k == "TOKEN") return "BEKO";
  if (k == "INPOS" || k == "PROFILO") return "INPOS";
  if (k == "INGENICO") return k;
  return "TEXT";
}

std::string two_decimals(double v) {
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, "%.2f", v);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(std::min<int>(n, sizeof buf - 1))) : std::string();
}

std::string shortest(double v) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : two_decimals(v);
}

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
  const bool cash = method == "CASH";
  if (k == "INGENICO") {
    return std::string(R"({"TransactionType":")") + (cash ? "Cash" : "Card") + R"(","Amount":)" +
           kurus(amount) + R"(,"CurrencyCode":"949"})";
  }
  if (k == "BEKO") {
    return std::string(R"({"command":")") + (cash ? "CASH_SALE" : "SALE") + R"(","totalAmount":)" +
           shortest(amount) + R"(,"currency":"TRY","external_id":"ERP-)" + std::string(external_id) + R"("})";
  }
  if (k == "INPOS") {
    const std::string body = std::string(cash ? "CASH" : "SALE") + "|" + two_decimals(amount) + "|TRY";
    std::string frame;
    frame += '\x02';
    frame += static_cast<char>((body.size() >> 8) & 0xFF);
    frame += static_cast<char>(body.size() & 0xFF);
    frame += body;
    frame += '\x03';
    unsigned char x = 0;
    for (std::size_t i = 1; i < frame.size(); ++i) x ^= static_cast<unsigned char>(frame[i]);
    frame += static_cast<char>(x);
    return frame;
  }
  return "SALE|" + two_decimals(amount) + "|" + std::string(method) + "|TRY\n";
}

bool reply_has_word(std::string_view reply, std::initializer_list<std::string_view> words) {
  std::size_t i = 0;
  while (i < reply.size()) {
    while (i < reply.size() && !std::isalnum(static_cast<unsigned char>(reply[i]))) ++i;
    const std::size_t start = i;
    while (i < reply.size() && std::isalnum(static_cast<unsigned char>(reply[i]))) ++i;
    const std::string_view token = reply.substr(start, i - start);
    if (token.empty()) continue;
    for (auto w : words) {
      if (token == w) return true;
    }
  }
  return false;
}

namespace {

bool has_sale_word(std::string_view text) { return reply_has_word(text, {"APPROVED", "Success", "OK"}); }
bool has_test_word(std::string_view text) {
  return reply_has_word(text, {"OK", "APPROVED", "Success", "ECHO"});
}

// Letters of the words a refusal is read from: ASCII, and the Latin, Greek and Cyrillic
// letters a terminal's text may hold. Digits, signs, spaces, controls and U+FFFD end a word.
bool is_letter(char32_t c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  if (c >= 0x370 && c <= 0x3FF) return c != 0x375 && c != 0x37E && c != 0x384 && c != 0x385 && c != 0x387;
  if (c >= 0x400 && c <= 0x52F) return c < 0x482 || c > 0x489;
  return c >= 0x1E00 && c <= 0x1EFF;
}

// The words of a text, folded for comparison: ASCII lower-cased, and I, ı, İ and i all read as
// i, so that the Turkish pairs (İ/i, I/ı) match and so do the ASCII spellings of a terminal
// without Turkish letters (IPTAL, REDDEDILDI, declined). A combining dot above after an I is
// that İ's own dot; other combining marks stay part of the word.
std::vector<std::string> folded_words(std::string_view text) {
  std::vector<std::string> words;
  std::string w;
  bool after_i = false;
  for (std::size_t i = 0; i < text.size();) {
    const util::Utf8Sequence u = util::decode_utf8(text, i);
    i += u.size;
    const char32_t c = u.cp;
    const bool is_i = c == 'I' || c == 'i' || c == 0x130 || c == 0x131;
    if (is_i) {
      w += 'i';
    } else if (is_letter(c)) {
      if (c < 0x80) {
        w += static_cast<char>(c | 0x20);
      } else {
        util::append_utf8(w, c);
      }
    } else if (c >= 0x300 && c <= 0x36F && !w.empty()) {
      if (c != 0x307 || !after_i) util::append_utf8(w, c);
    } else if (!w.empty()) {
      words.push_back(std::move(w));
      w.clear();
    }
    after_i = is_i;
  }
  if (!w.empty()) words.push_back(std::move(w));
  return words;
}

// Folded as above.
constexpr std::string_view kRefusalWords[] = {"nok",    "declined",  "denied", "rejected",   "refused",
                                              "failed", "cancelled", "red",    "reddedildi", "iptal"};
constexpr std::string_view kApprovalWords[] = {"approved", "success", "ok"};

template <std::size_t N>
bool one_of(const std::string& w, const std::string_view (&list)[N]) {
  for (auto x : list) {
    if (w == x) return true;
  }
  return false;
}

// Watches a JSON text for a member of the verdict names whose value is the boolean false, at
// any depth: a terminal that wraps its answer ({"Response":{"Success":false}}) declines as well.
class FalseVerdictMember : public nlohmann::json_sax<Json> {
 public:
  bool found = false;
  std::size_t error_at = 0;  // where parsing stopped, 0 when the text was one whole value

  bool null() override { return value(); }
  bool boolean(bool v) override {
    if (pending_ && !v) found = true;
    return value();
  }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return value(); }
  bool key(string_t& k) override {
    pending_ = k == "Success" || k == "success" || k == "Approved" || k == "approved" || k == "Result" ||
               k == "result";
    return true;
  }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return value(); }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    error_at = position;
    return false;
  }

 private:
  bool value() {
    pending_ = false;
    return true;
  }
  bool pending_ = false;
};

// Every JSON value of the text is read, wherever it starts (after an ACK or a status line, or
// a reply sent twice); members read before a value turns out cut or broken still count.
bool json_has_false_verdict(std::string_view text) {
  std::size_t from = 0;
  while ((from = text.find_first_of("{[", from)) != std::string_view::npos) {
    FalseVerdictMember sax;
    const std::string_view rest = text.substr(from);
    Json::sax_parse(rest.begin(), rest.end(), &sax);
    if (sax.found) return true;
    if (sax.error_at == 0) return false;
    // The error's position is just past the token that broke the value: the next value may
    // start with that token.
    from += std::max<std::size_t>(1, sax.error_at - 1);
  }
  return false;
}

// Where an INPOS/PROFILO frame starts in a reply: its STX, after any ACK bytes.
struct Frame {
  std::size_t start = std::string_view::npos;  // npos: the reply (so far) is no frame
  std::string_view body;                       // as far as it came
  bool whole = false;                          // every byte its length field counts came
  bool sound = false;                          // whole, its ETX in place and its check byte right
};

Frame frame_of(std::string_view r) {
  Frame f;
  std::size_t i = 0;
  while (i < r.size() && r[i] == '\x06') ++i;
  if (i >= r.size() || r[i] != '\x02') return f;
  f.start = i;
  if (r.size() < i + 3) return f;
  const std::size_t length = (static_cast<std::size_t>(static_cast<unsigned char>(r[i + 1])) << 8) |
                             static_cast<unsigned char>(r[i + 2]);
  f.body = r.substr(i + 3, length);
  const std::size_t etx = i + 3 + length;
  f.whole = r.size() >= etx + 2;
  if (f.whole) {
    unsigned char x = 0;
    for (std::size_t k = i + 1; k <= etx; ++k) x ^= static_cast<unsigned char>(r[k]);
    f.sound = r[etx] == '\x03' && static_cast<unsigned char>(r[etx + 1]) == x;
  }
  return f;
}

// The text a sale reply is judged on.
std::string judged_text(std::string_view brand, std::string_view reply) {
  if (brand_key(brand) == "INPOS") {
    const Frame f = frame_of(reply);
    if (f.start != std::string_view::npos) return util::lossy_utf8(f.body);
  }
  return util::lossy_utf8(reply);
}

struct Reply {
  std::string bytes;
  int err_no = 0;     // the error that ended the read (EAGAIN: the bound ran out)
  std::string error;  // its text
};

// Reads a reply until the peer closes, its frame is sound (`framed`), `max` bytes came, or
// `verdict` finds the text so far reads as one and `quiet_ms` pass without a byte; at the
// latest when `bound_ms` from now have passed.
template <class Verdict>
Reply read_reply(platform::TcpStream& conn, bool framed, int bound_ms, std::size_t max, int quiet_ms,
                 const Verdict& verdict) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(bound_ms);
  Reply r;
  bool settled = false;
  while (r.bytes.size() < max) {
    // Rounded up, so that the bound is never cut short.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      r.err_no = EAGAIN;
      r.error = std::strerror(EAGAIN);
      break;
    }
    const int wait = settled ? static_cast<int>(std::min<long long>(quiet_ms, left)) : static_cast<int>(left);
    auto got = conn.recv_within(max - r.bytes.size(), wait, &r.err_no);
    if (!got) {
      r.error = got.error();
      break;
    }
    if (got->empty()) break;
    r.bytes += *got;
    if (framed) {
      const Frame f = frame_of(r.bytes);
      if (f.sound) break;
      // A frame still short of its length waits for the rest, however its text reads.
      if (f.start != std::string_view::npos && !f.whole) {
        settled = false;
        continue;
      }
    }
    settled = verdict(r.bytes);
  }
  return r;
}

}  // namespace

bool reply_has_refusal(std::string_view reply) {
  const std::vector<std::string> words = folded_words(reply);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (one_of(words[i], kRefusalWords)) return true;
    if (words[i] == "not" && i + 1 < words.size() && one_of(words[i + 1], kApprovalWords)) return true;
  }
  return json_has_false_verdict(reply);
}

bool pos_reply_approves(std::string_view brand, std::string_view reply) {
  const std::string text = judged_text(brand, reply);
  return has_sale_word(text) && !reply_has_refusal(text);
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
  const Reply reply =
      read_reply(*conn, brand_key(cfg.brand) == "INPOS", timeouts_.test_reply_ms, timeouts_.test_reply_max,
                 timeouts_.reply_quiet_ms, [](std::string_view bytes) {
                   const std::string t = util::lossy_utf8(bytes);
                   return has_test_word(t) || reply_has_refusal(t);
                 });
  if (reply.bytes.empty() && reply.err_no != 0) return err("Cihazdan yanıt alınamadı: " + reply.error);
  // The test keeps its own rule: one of its words anywhere in the whole reply.
  const std::string text = util::lossy_utf8(reply.bytes);
  if (has_test_word(text)) {
    return cfg.brand + " Terminali (" + address + ") Aktif ve Hazır.";
  }
  return err("Bağlantı kuruldu ancak cihaz meşgul: " + text);
}

Result<std::string> PosService::process_payment(double amount, const std::string& method) const {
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
  if (auto sent = conn->send_all(pos_sale_message(cfg.brand, amount, method, platform::uuid_v4())); !sent) {
    return {Kind::Failed, sent.error(), {}};
  }
  const Reply reply =
      read_reply(*conn, brand_key(cfg.brand) == "INPOS", timeouts_.payment_reply_ms,
                 timeouts_.payment_reply_max, timeouts_.reply_quiet_ms, [&cfg](std::string_view bytes) {
                   const std::string t = judged_text(cfg.brand, bytes);
                   return has_sale_word(t) || reply_has_refusal(t);
                 });
  if (reply.bytes.empty() && reply.err_no != 0) {
    const bool timed_out = reply.err_no == EAGAIN || reply.err_no == EWOULDBLOCK;
    return {timed_out ? Kind::TimedOut : Kind::Failed, "POS İşlem Zaman Aşımı: " + reply.error, {}};
  }
  std::string text = util::lossy_utf8(reply.bytes);
  if (pos_reply_approves(cfg.brand, reply.bytes)) {
    return {Kind::Approved, "İşlem Başarılı (" + cfg.brand + "). Fiş ÖKC üzerinden kesildi.", text};
  }
  return {Kind::Refused, cfg.brand + " Hatası: " + text, text};
}

}  // namespace tarnik::hardware
