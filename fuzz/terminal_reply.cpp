// The payment terminal's reply judgement for each brand, over a real loopback connection: a
// peer on 127.0.0.2 answers the test and the sale with the fuzzed bytes and closes. However the
// bytes arrive, the reading ends where the reply ends by its form (or at the close) and the
// verdict is the judgement of that reply: a test reply is approved exactly when one of its words
// is a whole token of it; a sale reply approved only with an approving whole token and no
// refusal word, a frame judged only when whole with its check byte right, a text or JSON reply
// that the close ends without a verdict never a refusal; a refusal or an unknown outcome quotes
// the reply. The reading's judgement by what its scanner found is the judgement of the whole
// bytes, however the bytes are cut and however the reading ends. An amount that is not finite,
// or the terminal switched off, fails before anything is sent. The brand's own messages stay
// well-formed for any amount and method.
//
// Input: [brand byte][method byte][8 bytes of amount][reply bytes]. The method byte's bits
// above the two that choose the method give the size of the pieces the scanner is fed.
#include "hardware/terminal_reply.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "hardware/pos_service.h"
#include "util/cp1254.h"
#include "util/json.h"

namespace {

using namespace tarnik;
using fuzz::check;

constexpr const char* kBrands[] = {"GENERIC", "BEKO",     "TOKEN",    "INPOS",
                                   "PROFILO", "INGENICO", "ingenico", ""};
constexpr const char* kMethods[] = {"CASH", "CARD", "cash", ""};

// Accepts one connection at a time, reads what the terminal client sends, answers the reply
// set for it and closes.
class Peer {
 public:
  Peer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = 0;
    inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
    int yes = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    check(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0, "the peer binds 127.0.0.2");
    check(::listen(fd_, 8) == 0, "the peer listens");
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    std::thread([this] { serve(); }).detach();
  }
  std::uint16_t port() const { return port_; }
  void set_reply(std::string r) {
    std::lock_guard l(mu_);
    reply_ = std::move(r);
  }

 private:
  void serve() {
    for (;;) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      char buf[8192];
      (void)::recv(c, buf, sizeof buf, 0);
      std::string r;
      {
        std::lock_guard l(mu_);
        r = reply_;
      }
      if (!r.empty()) (void)::send(c, r.data(), r.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::mutex mu_;
  std::string reply_;
};

// A token is a run of ASCII letters and digits.
bool has_token(std::string_view text, std::initializer_list<std::string_view> words) {
  std::string token;
  auto done = [&] {
    for (auto w : words)
      if (token == w) return true;
    return false;
  };
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      token += c;
      continue;
    }
    if (done()) return true;
    token.clear();
  }
  return done();
}

// A word is a run of ASCII letters and bytes beyond ASCII (so that a word next to a letter of
// another script is not taken for the ASCII word alone).
bool has_letter_word(std::string_view text, std::initializer_list<std::string_view> words) {
  std::string word;
  auto done = [&] {
    for (auto w : words)
      if (word == w) return true;
    return false;
  };
  for (char c : text) {
    if (std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) {
      word += c;
      continue;
    }
    if (done()) return true;
    word.clear();
  }
  return done();
}

// The sale reply's INPOS/PROFILO frame, read here on its own: "" when the reply (after any ACK
// bytes) does not start one, else whether it came whole with ETX and check byte, and its body.
struct OracleFrame {
  bool started = false, sound = false;
  std::string body;
};
OracleFrame oracle_frame(std::string_view r) {
  OracleFrame f;
  std::size_t i = 0;
  while (i < r.size() && r[i] == '\x06') ++i;
  if (i >= r.size() || r[i] != '\x02') return f;
  f.started = true;
  if (r.size() < i + 3) return f;
  const std::size_t n = (static_cast<unsigned char>(r[i + 1]) << 8) | static_cast<unsigned char>(r[i + 2]);
  if (r.size() < i + 3 + n + 2) return f;
  unsigned char x = 0;
  for (std::size_t k = i + 1; k <= i + 3 + n; ++k) x ^= static_cast<unsigned char>(r[k]);
  f.sound = r[i + 3 + n] == '\x03' && static_cast<unsigned char>(r[i + 4 + n]) == x;
  f.body = std::string(r.substr(i + 3, n));
  return f;
}

void sale_message_is_well_formed(std::string_view brand, double amount, const std::string& method) {
  const std::string m =
      hardware::pos_sale_message(brand, amount, method, "0190a1b2-c3d4-4e5f-8a6b-7c8d9e0f1a2b");
  std::string k(brand);
  for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (k == "INGENICO" || k == "BEKO" || k == "TOKEN") {
    if (!std::isfinite(amount)) return;
    const Json j = Json::parse(m, nullptr, false);
    check(!j.is_discarded() && j.is_object(), "a JSON brand's sale message is a JSON object", m);
  } else if (k == "INPOS" || k == "PROFILO") {
    check(m.size() >= 5 && m.front() == '\x02', "an INPOS frame starts with STX", m);
    const std::size_t body = (static_cast<unsigned char>(m[1]) << 8) | static_cast<unsigned char>(m[2]);
    check(m.size() == body + 5, "an INPOS frame's length field counts its body", m);
    check(m[3 + body] == '\x03', "an INPOS body ends with ETX", m);
    unsigned char x = 0;
    for (std::size_t i = 1; i + 1 < m.size(); ++i) x ^= static_cast<unsigned char>(m[i]);
    check(static_cast<unsigned char>(m.back()) == x, "an INPOS frame ends with its XOR", m);
  } else {
    check(m.rfind("SALE|", 0) == 0 && m.size() >= 5 && m.substr(m.size() - 5) == "|TRY\n",
          "a text brand's sale is one SALE line", m);
  }
}

void sale_verdict_is_the_judgement_of_its_reply(const std::string& brand, std::size_t sale_end,
                                                const std::string& sale, const hardware::PosVerdict& paid) {
  using hardware::PosVerdict;
  const hardware::ReplyForm form = hardware::pos_reply_form(brand);
  const std::string sale_text = util::lossy_utf8(sale);
  const auto judged = hardware::judge_sale_reply(
      form, sale, sale_end == std::string::npos ? hardware::ReplyEnd::Closed : hardware::ReplyEnd::Complete);
  const PosVerdict::Kind expected = judged == hardware::SaleVerdict::Approved  ? PosVerdict::Kind::Approved
                                    : judged == hardware::SaleVerdict::Refused ? PosVerdict::Kind::Refused
                                                                               : PosVerdict::Kind::Unknown;
  check(judged != hardware::SaleVerdict::TimedOut, "a reply the terminal closed is no time-out", sale_text);
  check(paid.kind == expected, "the sale's verdict is the judgement of the reply up to its end", sale_text);
  check(paid.reply == sale_text, "the verdict carries the reply up to its end", paid.reply);
  if (paid.kind == PosVerdict::Kind::Approved) {
    check(paid.text == "İşlem Başarılı (" + brand + "). Fiş ÖKC üzerinden kesildi.", "the approval text",
          paid.text);
  } else {
    check(paid.text == brand + " Hatası: " + sale_text, "a sale that is no approval quotes the reply",
          paid.text);
  }
  // What the judgement must give whatever its code: a frame judged only whole and sound and on
  // its body, an approving whole token in an approval, no refusal word in one, and a close
  // without a word no refusal.
  const OracleFrame frame = form == hardware::ReplyForm::Frame ? oracle_frame(sale) : OracleFrame{};
  if (frame.started && !frame.sound) {
    check(paid.kind == PosVerdict::Kind::Unknown, "a frame cut short or garbled is an unknown outcome",
          sale_text);
  }
  const std::string body = frame.started ? util::lossy_utf8(frame.body) : sale_text;
  if (paid.kind == PosVerdict::Kind::Approved) {
    check(has_token(body, {"APPROVED", "Success", "OK"}), "an approval holds an approving word", body);
    check(!has_letter_word(body, {"NOK", "DECLINED", "DENIED", "REJECTED", "REFUSED", "FAILED", "CANCELLED"}),
          "an approval holds no refusal word", body);
  }
  if (sale.find_first_not_of('\x06') == std::string::npos) {
    check(paid.kind == PosVerdict::Kind::Unknown, "a close without a word is an unknown outcome", sale_text);
  }
  if (sale_end == std::string::npos && !frame.started) {
    const bool verdict = hardware::reply_holds_verdict(hardware::ReplyCall::Sale, sale_text);
    check(verdict || paid.kind == PosVerdict::Kind::Unknown,
          "a reply that the close ends without a verdict is an unknown outcome", sale_text);
  }
}

// The scanner fed the reply in pieces of `piece` bytes, as read_reply feeds it: it ends where
// the bytes at once end, and its findings judge the reply as the whole bytes do, for every way
// a reading can end there.
void scanned_judgement_is_the_whole_bytes_judgement(hardware::ReplyForm form, const std::string& reply,
                                                    std::size_t piece) {
  using hardware::ReplyEnd;
  hardware::ReplyScanner scanner(form, hardware::ReplyCall::Sale);
  hardware::TerminalReply read;
  for (std::size_t at = 0; at < reply.size() && read.found.end == std::string::npos; at += piece) {
    read.bytes += reply.substr(at, piece);
    read.found = scanner.scan(read.bytes);
  }
  const hardware::ReplyProgress at_once = hardware::reply_progress(form, hardware::ReplyCall::Sale, reply);
  check(read.found.end == at_once.end, "the reply ends where it ends when it comes at once", reply);
  const bool complete = read.found.end != std::string::npos;
  if (complete) read.bytes.resize(read.found.end);
  check(read.found.open == at_once.open && read.found.verdict == at_once.verdict &&
            read.found.refusing_member == at_once.refusing_member,
        "the findings are those of the bytes at once", reply);
  if (form != hardware::ReplyForm::Frame || !oracle_frame(read.bytes).started) {
    check(read.found.verdict ==
              hardware::reply_holds_verdict(hardware::ReplyCall::Sale, util::lossy_utf8(read.bytes)),
          "the scanner finds a verdict where the decoded reply holds one", reply);
  }
  for (const ReplyEnd end : {ReplyEnd::Complete, ReplyEnd::Quiet, ReplyEnd::Closed, ReplyEnd::Full,
                             ReplyEnd::Bound, ReplyEnd::Error}) {
    if (complete != (end == ReplyEnd::Complete)) continue;
    read.end = end;
    check(hardware::judge_sale_reply(form, read) == hardware::judge_sale_reply(form, read.bytes, end),
          "the scanner's findings judge as the whole bytes do", reply);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static Peer peer;
  if (size < 10) return 0;
  const std::string brand = kBrands[data[0] % std::size(kBrands)];
  const std::string method = kMethods[data[1] % std::size(kMethods)];
  double amount = 0;
  std::memcpy(&amount, data + 2, sizeof amount);
  // At most the test's size bound, so that the test too reads it all up to its end.
  const std::string reply(fuzz::as_text(data + 10, std::min<std::size_t>(size - 10, 512)));

  sale_message_is_well_formed(brand, amount, method);
  const std::string test = hardware::pos_test_message(brand);
  check(!test.empty(), "every brand has a test message");

  hardware::PosTimeouts t;
  t.test_connect_ms = t.payment_connect_ms = 5000;
  t.test_reply_ms = t.payment_reply_ms = 5000;
  hardware::PosService pos(t);
  // The terminal switched on, as a shop that takes cards has it; off, a payment dials nothing.
  pos.update_config({"127.0.0.2", peer.port(), brand, true});
  peer.set_reply(reply);
  const std::string address = "127.0.0.2:" + std::to_string(peer.port());

  // The test reads up to its reply's end by the same forms, and judges it by its own words.
  const auto test_end =
      hardware::reply_progress(hardware::pos_reply_form(brand), hardware::ReplyCall::Test, reply).end;
  const std::string text =
      util::lossy_utf8(test_end == std::string::npos ? reply : reply.substr(0, test_end));
  auto tested = pos.test_connection();
  if (has_token(text, {"OK", "APPROVED", "Success", "ECHO"})) {
    check(tested.ok(), "a test reply with an approving word is approved", text);
    check(*tested == brand + " Terminali (" + address + ") Aktif ve Hazır.",
          "the approval names the terminal", *tested);
  } else {
    check(!tested.ok(), "a test reply without an approving word is refused", text);
    if (!reply.empty())
      check(tested.error() == "Bağlantı kuruldu ancak cihaz meşgul: " + text, "the refusal quotes the reply",
            tested.error());
  }

  const auto sale_end =
      hardware::reply_progress(hardware::pos_reply_form(brand), hardware::ReplyCall::Sale, reply).end;
  const std::string sale = sale_end == std::string::npos ? reply : reply.substr(0, sale_end);
  scanned_judgement_is_the_whole_bytes_judgement(hardware::pos_reply_form(brand), reply, (data[1] >> 2) + 1u);
  const hardware::PosVerdict paid = pos.pay(amount, method);
  if (!std::isfinite(amount)) {
    check(paid.kind == hardware::PosVerdict::Kind::Failed && paid.text == hardware::kPosBadAmountText,
          "an amount that is not finite fails before anything is sent", paid.text);
  } else {
    sale_verdict_is_the_judgement_of_its_reply(brand, sale_end, sale, paid);
  }

  hardware::PosService off(t);
  off.update_config({"127.0.0.2", peer.port(), brand, false});
  auto refused = off.process_payment(amount, method);
  check(!refused.ok() && refused.error() == hardware::kPosDisabledText,
        "with the switch off a payment names the switch", refused.ok() ? *refused : refused.error());
  return 0;
}
