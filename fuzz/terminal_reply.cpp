// The payment terminal's reply judgement for each brand, over a real loopback connection: a
// peer on 127.0.0.2 answers the test and the sale with the fuzzed bytes. A test reply is approved
// exactly when one of its words is a whole token of it; a sale reply exactly when the reply
// judgement approves what the peer sent, whole; a refusal quotes the reply. An
// amount that is not finite, or the terminal switched off, is refused before anything is sent.
// The brand's own messages stay well-formed for any amount and method.
//
// Input: [brand byte][method byte][8 bytes of amount][reply bytes].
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static Peer peer;
  if (size < 10) return 0;
  const std::string brand = kBrands[data[0] % std::size(kBrands)];
  const std::string method = kMethods[data[1] % std::size(kMethods)];
  double amount = 0;
  std::memcpy(&amount, data + 2, sizeof amount);
  // One read of at most the test's bound: what the peer sends is what the judgement sees.
  const std::string reply(fuzz::as_text(data + 10, std::min<std::size_t>(size - 10, 512)));
  const std::string text = util::lossy_utf8(reply);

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

  auto paid = pos.process_payment(amount, method);
  if (!std::isfinite(amount)) {
    check(!paid.ok() && paid.error() == hardware::kPosBadAmountText,
          "an amount that is not finite is refused before anything is sent",
          paid.ok() ? *paid : paid.error());
  } else if (hardware::pos_reply_approves(brand, reply)) {
    check(paid.ok(), "a sale reply the judgement approves is approved", text);
  } else {
    check(!paid.ok(), "a sale reply the judgement refuses is refused", text);
    if (!reply.empty())
      check(paid.error() == brand + " Hatası: " + text, "the sale refusal quotes the reply", paid.error());
  }

  hardware::PosService off(t);
  off.update_config({"127.0.0.2", peer.port(), brand, false});
  auto refused = off.process_payment(amount, method);
  check(!refused.ok() && refused.error() == hardware::kPosDisabledText,
        "with the switch off a payment names the switch", refused.ok() ? *refused : refused.error());
  return 0;
}
