// The payment terminal's reply on a loopback terminal that writes it piece by piece when the
// test says so: what is read (the whole reply, within the bound from the send) and how it is
// judged (an approving word, unless the reply also carries a refusal).
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <cstdio>
#include <future>
#include <optional>
#include <sstream>

#include "device_fixtures.h"
#include "hardware/pos_service.h"
#include "util/cp1254.h"

namespace tarnik {
namespace {

using namespace std::chrono_literals;
using Kind = hardware::PosVerdict::Kind;

// A terminal on 127.0.0.2 that takes one payment and answers with what the test writes, when
// it writes it; the connection stays open until the test closes it.
class HeldTerminal {
 public:
  HeldTerminal() : listener_("127.0.0.2", 0) {}
  ~HeldTerminal() { close(); }
  uint16_t port() const { return static_cast<uint16_t>(listener_.port()); }

  // Waits for the client's connection and keeps the message it sent.
  std::string take_request() {
    fd_ = listener_.accept(10000);
    if (fd_ < 0) return {};
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return {};
    char buf[4096];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }
  void write(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  // Waits until the client has read every byte written so far: none left unacknowledged here,
  // none unread in its receive queue (the kernel's socket table), or its socket gone.
  bool wait_read() {
    return wait_until([] { return false; });
  }
  // Until the client has read all that was written, or `done` holds; false after 10 s.
  template <class Done>
  bool wait_until(const Done& done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
      if (all_read() || done()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  bool all_read() const {
    int unacked = 0;
    if (::ioctl(fd_, SIOCOUTQ, &unacked) != 0 || unacked != 0) return false;
    const auto unread = client_unread();
    return !unread || *unread == 0;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  // The client's socket is the one whose local end is our peer and whose remote end is us.
  std::optional<long> client_unread() const {
    sockaddr_in us{}, them{};
    socklen_t l = sizeof us;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&us), &l);
    l = sizeof them;
    ::getpeername(fd_, reinterpret_cast<sockaddr*>(&them), &l);
    auto key = [](const sockaddr_in& a) {
      char b[16];
      std::snprintf(b, sizeof b, "%08X:%04X", a.sin_addr.s_addr, ntohs(a.sin_port));
      return std::string(b);
    };
    std::ifstream table("/proc/self/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
      std::istringstream in(line);
      std::string slot, local, remote, state, queues;
      in >> slot >> local >> remote >> state >> queues;
      if (local == key(them) && remote == key(us))
        return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return std::nullopt;
  }

  test::Listener listener_;
  int fd_ = -1;
};

// An INPOS/PROFILO frame around a body.
std::string frame(const std::string& body) {
  std::string f;
  f += '\x02';
  f += static_cast<char>((body.size() >> 8) & 0xFF);
  f += static_cast<char>(body.size() & 0xFF);
  f += body;
  f += '\x03';
  unsigned char x = 0;
  for (std::size_t i = 1; i < f.size(); ++i) x ^= static_cast<unsigned char>(f[i]);
  f += static_cast<char>(x);
  return f;
}

// A text cut into pieces before each offset.
std::vector<std::string> cut(const std::string& s, std::initializer_list<std::size_t> at) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (const std::size_t to : at) {
    pieces.push_back(s.substr(from, to - from));
    from = to;
  }
  pieces.push_back(s.substr(from));
  return pieces;
}

hardware::PosService terminal(uint16_t port, const std::string& brand, hardware::PosTimeouts t) {
  hardware::PosService pos(t);
  pos.update_config(hardware::PosConfig{"127.0.0.2", port, brand, true});
  return pos;
}

// The bound and the quiet so long that only the terminal's close (or a complete frame, or the
// size bound) ends a reply.
hardware::PosTimeouts until_closed() {
  hardware::PosTimeouts t;
  t.test_reply_ms = t.payment_reply_ms = 10000;
  t.reply_quiet_ms = 10000;
  return t;
}

// Pays through a held terminal that writes `pieces` one by one, each after the client has read
// the ones before and while its verdict is still out; then closes, or with `hold` keeps the
// connection open until the verdict is in.
hardware::PosVerdict pay_through(const std::string& brand, const std::vector<std::string>& pieces,
                                 hardware::PosTimeouts t, bool hold = false) {
  HeldTerminal term;
  const auto pos = terminal(term.port(), brand, t);
  auto verdict = std::async(std::launch::async, [&] { return pos.pay(12.5, "CREDIT_CARD"); });
  EXPECT_FALSE(term.take_request().empty());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) {
      EXPECT_TRUE(term.wait_read());
      EXPECT_EQ(verdict.wait_for(0s), std::future_status::timeout) << "the verdict came before piece " << i;
    }
    term.write(pieces[i]);
  }
  if (!hold) term.close();
  return verdict.get();
}

std::string joined(const std::vector<std::string>& pieces) {
  std::string s;
  for (const auto& p : pieces) s += p;
  return s;
}

// A reply in two pieces was judged by its first: "APP" then "ROVED" read as a refusal while
// the terminal had charged.
TEST(PosReply, each_reply_is_read_whole_and_judged_by_the_approval_rule) {
  const std::string pad76(76, ' ');
  struct Case {
    std::string brand;
    std::vector<std::string> pieces;
    bool approved;
  } cases[] = {
      // Pieces, repeats, status lines and an ACK before the verdict.
      {"GENERIC", {"APP", "ROVED"}, true},
      {"VERA", {"AP", "PRO", "VED\r\n"}, true},
      {"GENERIC", {"APPROVED\r\n", "APPROVED\r\n"}, true},
      {"GENERIC", {"PROCESSING\n", "APPROVED"}, true},
      {"HUGIN", {"\x06", "PROCESSING\n", "OK\n"}, true},
      {"GENERIC", {"PROCESSING\n", "DECLINED"}, false},
      {"GENERIC", {"APPROVED", " - NOT OK"}, false},
      {"GENERIC", {"NOT ", "APPROVED"}, false},
      {"GENERIC", {"PROCESSING\n"}, false},
      // The approvals the terminal already gave.
      {"INGENICO", {R"({"status":"Success"})"}, true},
      {"beko", {"TRANSACTION_OK"}, true},
      {"BEKO", {"OK"}, true},
      {"GENERIC", {"APPROVED"}, true},
      {"GENERIC", {"ONAYLANDI OK"}, true},
      {"GENERIC", {"OK - KREDİ KARTI"}, true},
      {"GENERIC", {"NOTE: OK"}, true},
      {"GENERIC", {"REDEEMED OK"}, true},
      {"GENERIC", {"OK: CREDIT CARD 05"}, true},
      // What was refused stays refused.
      {"PROFILO", {"NOK"}, false},
      {"HUGIN", {"TOKEN EXPIRED"}, false},
      {"GENERIC", {"ECHO"}, false},
      {"GENERIC", {"approved"}, false},
      {"GENERIC", {""}, false},
      // Declines that read as approvals before.
      {"GENERIC", {"NOT APPROVED"}, false},
      {"GENERIC", {"NOT OK"}, false},
      {"GENERIC", {"Not Success"}, false},
      {"GENERIC", {"NOT_APPROVED"}, false},
      {"GENERIC", {"DECLINED - NOT OK"}, false},
      {"GENERIC", {"RED 05: OK TUSUNA BASINIZ"}, false},
      {"GENERIC", {"RED05 OK"}, false},
      // JSON members.
      {"INGENICO", {R"({"Success":true})"}, true},
      {"INGENICO", {R"({"Success":true})", R"({"Success":true})"}, true},
      {"TOKEN", {R"({"success":true,"message":"OK"})"}, true},
      {"INGENICO", {R"({"Approved":true,"Result":true,"Status":"OK"})"}, true},
      {"INGENICO", {R"({"Success":false,"Message":"Declined"})"}, false},
      {"INGENICO", {R"({"Success":false})"}, false},
      {"BEKO", {R"({"success":false,"status":"OK"})"}, false},
      {"INGENICO", {R"({"Approved":false,"Text":"OK"})"}, false},
      {"INGENICO", {R"({"approved":false,"Text":"OK"})"}, false},
      {"INGENICO", {R"({"Result":false,"Status":"APPROVED"})"}, false},
      {"BEKO", {R"({"result": false, "status": "OK"})"}, false},
      {"INGENICO", {R"({"Response":{"Result":false},"Status":"OK"})"}, false},
      {"INGENICO", {R"([{"Status":"OK","Success":false}])"}, false},
      {"INGENICO", {"\x06", R"({"Success":false})"}, false},
      {"INGENICO", {"STATUS: OK\n", R"({"Success":false})"}, false},
      {"INGENICO", {R"({"Success":true})", R"({"Success":false})"}, false},
      {"INGENICO", {R"({"Success":false,"Message":"Decl)"}, false},
      {"INGENICO", {R"({"Message":"Success","Code":0})"}, true},
      // Frames are judged on their body: a length of 78 reads 'N', one of 79 'O'.
      {"INPOS", {frame("OK" + pad76)}, true},
      {"PROFILO", {frame("K" + pad76 + "  ")}, false},
      {"INPOS", {frame("APPROVED")}, true},
      {"INPOS", {frame("DECLINED")}, false},
      {"PROFILO", {frame("NOT APPROVED")}, false},
      {"INPOS", {"\x06", frame("OK" + pad76)}, true},
      // An ETX as a length byte, low and high, in a frame that comes in pieces.
      {"INPOS", cut(frame("OK!"), {3}), true},
      {"PROFILO", cut(frame("APPROVED" + std::string(760, '.')), {2, 3 + 768}), true},
  };
  for (const auto& c : cases) {
    const std::string reply = joined(c.pieces);
    SCOPED_TRACE(c.brand + " " + test::hex(reply));
    const auto v = pay_through(c.brand, c.pieces, until_closed());
    const std::string text = util::lossy_utf8(reply);
    EXPECT_EQ(v.reply, text);
    if (c.approved) {
      EXPECT_EQ(v.kind, Kind::Approved) << v.text;
      EXPECT_EQ(v.text, "İşlem Başarılı (" + c.brand + "). Fiş ÖKC üzerinden kesildi.");
    } else {
      EXPECT_EQ(v.kind, Kind::Refused) << v.text;
      EXPECT_EQ(v.text, c.brand + " Hatası: " + text);
    }
  }
}

// Each refusal word refuses a reply with an approving word, in capitals, in small letters the
// Turkish and the ASCII way, and before or after the approving word.
TEST(PosReply, a_refusal_word_in_any_case_refuses_an_approving_reply) {
  struct Word {
    std::string upper, turkish_lower, ascii;
  } words[] = {
      {"NOK", "nok", "nok"},
      {"DECLINED", "declıned", "declined"},
      {"DENIED", "denıed", "denied"},
      {"REJECTED", "rejected", "rejected"},
      {"REFUSED", "refused", "refused"},
      {"FAILED", "faıled", "failed"},
      {"CANCELLED", "cancelled", "cancelled"},
      {"RED", "red", "red"},
      {"REDDEDİLDİ", "reddedildi", "REDDEDILDI"},
      {"İPTAL", "iptal", "IPTAL"},
  };
  std::vector<std::string> replies;
  for (const auto& w : words) {
    for (const auto& form : {w.upper, w.turkish_lower, w.ascii}) {
      replies.push_back("APPROVED " + form);
      replies.push_back(form + ": OK");
    }
  }
  replies.push_back("İptal edildi - OK");
  replies.push_back("Reddedildi {\"Success\":true}");
  replies.push_back("OK ISLEM IPTAL EDILDI");
  replies.push_back("OK I\xCC\x87PTAL");  // İ written as I and a combining dot
  for (const auto& r : replies) {
    SCOPED_TRACE(r);
    const auto v = pay_through("GENERIC", {r}, until_closed());
    EXPECT_EQ(v.kind, Kind::Refused);
    EXPECT_EQ(v.reply, r);
  }
  // A letter next to the word makes another word; a digit or a sign does not.
  for (const std::string r : {"OK REDDEDİLDİĞİ", "OK İPTALLER", "OK ŞRED", "OK NOKTA"}) {
    EXPECT_EQ(pay_through("GENERIC", {r}, until_closed()).kind, Kind::Approved) << r;
  }
  for (const std::string r : {"OK RED1", "OK 1RED", "OK -RED-", "OK \xE2\x80\xA2RED", "OK \xFFRED"}) {
    EXPECT_EQ(pay_through("GENERIC", {r}, until_closed()).kind, Kind::Refused) << r;
  }
}

// With the connection held open, the read ends as soon as the reply is whole by its own form.
TEST(PosReply, a_reply_ends_at_its_complete_frame_its_size_bound_or_a_quiet_verdict) {
  EXPECT_EQ(hardware::PosTimeouts{}.reply_quiet_ms, 500);
  const auto slow = until_closed();
  {
    const auto v = pay_through("INPOS", cut(frame("OK!"), {3, 6}), slow, true);
    EXPECT_EQ(v.kind, Kind::Approved) << v.text;
    EXPECT_EQ(test::hex(v.reply), "02 00 03 4f 4b 21 03 25");
  }
  {
    // The frame's check byte is wrong: it is no frame, and its text ends by the quiet.
    auto quick = slow;
    quick.reply_quiet_ms = 50;
    const auto v = pay_through("INPOS", {std::string("\x02\x00\x08", 3) + "APPROVED\x03\x01"}, quick, true);
    EXPECT_EQ(v.kind, Kind::Approved) << v.text;
  }
  {
    const auto v = pay_through("GENERIC", {std::string(5000, '.')}, slow, true);
    EXPECT_EQ(v.kind, Kind::Refused);
    EXPECT_EQ(v.reply, std::string(4096, '.'));
  }
  {
    // The default quiet: an approval, then nothing more while the terminal keeps the line.
    hardware::PosTimeouts t;
    t.payment_reply_ms = 10000;
    const auto v = pay_through("GENERIC", {"PROCESSING\n", "APPROVED\r\n"}, t, true);
    EXPECT_EQ(v.kind, Kind::Approved) << v.text;
    EXPECT_EQ(v.reply, "PROCESSING\nAPPROVED\r\n");
  }
}

// Small bounds: a reply without a verdict waits for the bound, not for the quiet.
hardware::PosTimeouts short_bound() {
  hardware::PosTimeouts t;
  t.test_reply_ms = t.payment_reply_ms = 300;
  t.reply_quiet_ms = 20;
  return t;
}

TEST(PosReply, at_the_bound_what_came_is_judged_and_nothing_is_a_time_out) {
  struct Case {
    std::vector<std::string> pieces;
    Kind kind;
  } cases[] = {
      {{}, Kind::TimedOut},
      {{"\x06"}, Kind::Refused},
      {{"PROCESSING\n"}, Kind::Refused},
  };
  for (const auto& c : cases) {
    const std::string reply = joined(c.pieces);
    SCOPED_TRACE(test::hex(reply));
    const auto started = std::chrono::steady_clock::now();
    const auto v = pay_through("GENERIC", c.pieces, short_bound(), true);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.reply, reply);
    EXPECT_EQ(v.text, c.kind == Kind::TimedOut ? "POS İşlem Zaman Aşımı: Resource temporarily unavailable"
                                               : "GENERIC Hatası: " + reply);
  }
}

// The bound is not renewed by each byte: a terminal that keeps sending without a verdict is
// judged when the bound from the send runs out.
TEST(PosReply, the_bound_counts_from_the_send_however_the_bytes_keep_coming) {
  HeldTerminal term;
  const auto pos = terminal(term.port(), "GENERIC", short_bound());
  const auto started = std::chrono::steady_clock::now();
  auto verdict = std::async(std::launch::async, [&] { return pos.pay(1, "CASH"); });
  ASSERT_FALSE(term.take_request().empty());
  std::size_t sent = 0;
  constexpr std::size_t kCap = 3000;  // below the size bound: only the time bound can end it
  const auto ready = [&] { return verdict.wait_for(0s) == std::future_status::ready; };
  while (!ready() && sent < kCap) {
    term.write(".");
    ++sent;
    // The bound may run out just after a byte went: that byte is then never read.
    ASSERT_TRUE(term.wait_until(ready));
  }
  const auto v = verdict.get();
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  EXPECT_LT(sent, kCap);
  EXPECT_EQ(v.kind, Kind::Refused);
  EXPECT_EQ(v.reply, std::string(v.reply.size(), '.'));
  EXPECT_LE(v.reply.size(), sent);
}

// The connection test reads the same way and keeps its own words, ECHO among them.
TEST(PosReply, the_connection_test_reads_its_reply_whole_by_its_own_rule) {
  struct Case {
    std::string brand;
    std::vector<std::string> pieces;
    bool hold;
    hardware::PosTimeouts timeouts;
    std::string busy;  // "" when the terminal is ready
  } cases[] = {
      {"VERA", {"ECH", "O"}, false, until_closed(), ""},
      {"HUGIN", {"\x06", "STATUS OK\n"}, false, until_closed(), ""},
      {"INPOS", cut(frame("ECHO"), {3, 7}), true, until_closed(), ""},
      {"GENERIC", {std::string(600, '.')}, true, until_closed(), std::string(512, '.')},
      {"GENERIC", {"\x06"}, true, short_bound(), "\x06"},
      {"GENERIC", {"BUSY"}, false, until_closed(), "BUSY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.brand + " " + test::hex(joined(c.pieces)));
    HeldTerminal term;
    const auto pos = terminal(term.port(), c.brand, c.timeouts);
    auto tested = std::async(std::launch::async, [&] { return pos.test_connection(); });
    EXPECT_EQ(term.take_request(), hardware::pos_test_message(c.brand));
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      if (i > 0) {
        EXPECT_TRUE(term.wait_read());
        EXPECT_EQ(tested.wait_for(0s), std::future_status::timeout);
      }
      term.write(c.pieces[i]);
    }
    if (!c.hold) term.close();
    const auto r = tested.get();
    const std::string address = "127.0.0.2:" + std::to_string(term.port());
    if (c.busy.empty()) {
      EXPECT_EQ(r.ok() ? *r : r.error(), c.brand + " Terminali (" + address + ") Aktif ve Hazır.");
    } else {
      EXPECT_EQ(r.ok() ? *r : r.error(), "Bağlantı kuruldu ancak cihaz meşgul: " + c.busy);
    }
  }
  HeldTerminal silent;
  const auto pos = terminal(silent.port(), "VERA", short_bound());
  auto tested = std::async(std::launch::async, [&] { return pos.test_connection(); });
  EXPECT_EQ(silent.take_request(), "STATUS\n");
  EXPECT_EQ(tested.get().error(), "Cihazdan yanıt alınamadı: Resource temporarily unavailable");
}

}  // namespace
}  // namespace tarnik
