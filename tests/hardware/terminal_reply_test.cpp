// The payment terminal's reply on a loopback terminal that writes it piece by piece when the
// test says so: what is read (the whole reply, up to its end by its form, within the bound from
// the send) and how it is judged (an approving word, unless the reply also carries a refusal;
// a reply cut, garbled, missing or without a verdict when the terminal closes is an unknown
// outcome).
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <cstdio>
#include <future>
#include <limits>
#include <optional>
#include <sstream>
#include <utility>

#include "device_fixtures.h"
#include "hardware/pos_service.h"
#include "support/held_terminal.h"
#include "support/loopback.h"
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
    fd_ = listener_.accept(30000);
    if (fd_ < 0) return {};
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) return {};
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
  // Until the client has read all that was written, or `done` holds; false after 30 s.
  template <class Done>
  bool wait_until(const Done& done) {
    const auto end = std::chrono::steady_clock::now() + 30s;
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
  // Ends its side of the connection (FIN) and stays to read.
  void finish() { ::shutdown(fd_, SHUT_WR); }
  // Writes bytes to a client that may have given up already: false when its end came first.
  bool write_while_open(std::string_view bytes) {
    pollfd p{fd_, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) > 0) return false;
    write(bytes);
    return true;
  }
  // Once the client has closed its side: whether it closed with bytes of ours never read, which
  // its kernel tells with a reset in place of an orderly end (also one that answers bytes that
  // came after its end).
  bool left_unread() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) return false;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error != 0) return true;
    char c;
    return ::recv(fd_, &c, 1, 0) < 0;
  }
  // Closes with a reset, so that the client's receive fails.
  void reset() {
    const linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close();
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

using test::frame;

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
// size bound) ends a reply, however slowly a loaded machine lets the test write its pieces.
hardware::PosTimeouts until_closed() {
  hardware::PosTimeouts t;
  t.test_reply_ms = t.payment_reply_ms = 30000;
  t.reply_quiet_ms = 30000;
  return t;
}

// Pays through a held terminal that writes `pieces` one by one, each after the client has read
// the ones before and while its verdict is still out; then closes, or with `hold` keeps the
// connection open until the verdict is in.
// With `left_unread`, the connection is held and, once the verdict came, tells whether the
// client closed it without reading what was written.
hardware::PosVerdict pay_through(const std::string& brand, const std::vector<std::string>& pieces,
                                 hardware::PosTimeouts t, bool hold = false, bool* left_unread = nullptr) {
  HeldTerminal term;
  const auto pos = terminal(term.port(), brand, t);
  auto verdict = std::async(std::launch::async, [&] { return pos.pay(12.5, "CREDIT_CARD"); });
  EXPECT_FALSE(term.take_request().empty());
  bool open = true;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) {
      EXPECT_TRUE(term.wait_read());
      EXPECT_EQ(verdict.wait_for(0s), std::future_status::timeout) << "the verdict came before piece " << i;
    }
    if (left_unread) {
      open = term.write_while_open(pieces[i]) && open;
    } else {
      term.write(pieces[i]);
    }
  }
  if (!hold && !left_unread) term.close();
  auto v = verdict.get();
  if (left_unread) *left_unread = !pieces.empty() && (!open || term.left_unread());
  return v;
}

std::string joined(const std::vector<std::string>& pieces) {
  std::string s;
  for (const auto& p : pieces) s += p;
  return s;
}

// A frame around a body with its check byte changed.
std::string garbled(const std::string& body) {
  std::string f = frame(body);
  f.back() = static_cast<char>(f.back() ^ 0x01);
  return f;
}

constexpr Kind A = Kind::Approved, R = Kind::Refused, U = Kind::Unknown;

// A reply in two pieces was judged by its first: "APP" then "ROVED" read as a refusal while
// the terminal had charged. The terminal closes after its last piece.
TEST(PosReply, each_reply_is_read_whole_and_judged_by_the_approval_rule) {
  const std::string pad76(76, ' ');
  struct Case {
    std::string brand;
    std::vector<std::string> pieces;
    Kind kind;
  } cases[] = {
      // Pieces, status lines and an ACK before the verdict.
      {"GENERIC", {"APP", "ROVED"}, A},
      {"VERA", {"AP", "PRO", "VED\r\n"}, A},
      {"GENERIC", {"APPROVED ", "APPROVED\r\n"}, A},
      {"GENERIC", {"PROCESSING\n", "APPROVED"}, A},
      {"HUGIN", {"\x06", "PROCESSING\n", "OK\n"}, A},
      {"GENERIC", {"PROCESSING\n", "DECLINED"}, R},
      {"GENERIC", {"APPROVED", " - NOT OK"}, R},
      {"GENERIC", {"NOT ", "APPROVED"}, R},
      // A status line and then the close: the terminal may still have charged. A refusal
      // before the close stays one.
      {"GENERIC", {"PROCESSING\n"}, U},
      {"GENERIC", {"PROCESSING\r\n"}, U},
      {"VERA", {"PROCESSING\n", "PROCESSING\n"}, U},
      {"INPOS", {"PROCESSING\n"}, U},
      {"PROFILO", {"\x06", "PROCESSING\r\n"}, U},
      {"INGENICO", {R"({"Status":"PROCESSING"})"}, U},
      {"BEKO", {"\x06", R"({"status":"PROCESSING"})", "\r\n"}, U},
      {"GENERIC", {"\n"}, U},
      {"GENERIC", {"DECLINED\n"}, R},
      {"INPOS", {"DECLINED\n"}, R},
      {"GENERIC", {"PROCESSING\n", "NOK"}, R},
      // The approvals the terminal already gave.
      {"INGENICO", {R"({"status":"Success"})"}, A},
      {"beko", {"TRANSACTION_OK"}, A},
      {"BEKO", {"OK"}, A},
      {"GENERIC", {"APPROVED"}, A},
      {"GENERIC", {"ONAYLANDI OK"}, A},
      {"GENERIC", {"OK - KREDİ KARTI"}, A},
      {"GENERIC", {"NOTE: OK"}, A},
      {"GENERIC", {"REDEEMED OK"}, A},
      {"GENERIC", {"OK: CREDIT CARD 05"}, A},
      // A refusal word stays a refusal; what holds no verdict (these were refusals) is unknown.
      {"PROFILO", {"NOK"}, R},
      {"GENERIC", {"NOK"}, R},
      {"HUGIN", {"TOKEN EXPIRED"}, U},
      {"GENERIC", {"ECHO"}, U},
      {"GENERIC", {"approved"}, U},
      {"GENERIC", {"ONAYLANMADI"}, U},
      {"GENERIC", {"İŞLEM BAŞARISIZ\r\n"}, U},
      // Declines that read as approvals before.
      {"GENERIC", {"NOT APPROVED"}, R},
      {"GENERIC", {"NOT OK"}, R},
      {"GENERIC", {"Not Success"}, R},
      {"GENERIC", {"NOT_APPROVED"}, R},
      {"GENERIC", {"DECLINED - NOT OK"}, R},
      {"GENERIC", {"RED 05: OK TUSUNA BASINIZ"}, R},
      {"GENERIC", {"RED05 OK"}, R},
      // A verdict member in the text: its name as written, ':' or '=', an optional quote, and
      // false, 0 or no as a whole token.
      {"GENERIC", {"Success: false"}, R},
      {"GENERIC", {"Success=false"}, R},
      {"VERA", {"OK success = 'FALSE'"}, R},
      {"GENERIC", {"APPROVED\tApproved:\t\"No\""}, R},
      {"GENERIC", {"APPROVED approved=0"}, R},
      {"GENERIC", {"OK Result: false"}, R},
      {"GENERIC", {"APPROVED Approved=00"}, A},
      {"GENERIC", {"APPROVED Success: 05"}, A},
      {"GENERIC", {"OK Success: falsely"}, A},
      {"GENERIC", {"OK Result: 0"}, A},
      {"GENERIC", {"OK Result=no"}, A},
      {"GENERIC", {"OK SUCCESS: false"}, A},
      {"GENERIC", {"OK TxSuccess=false"}, A},
      {"GENERIC", {"OK Success - false"}, A},
      // JSON members.
      {"INGENICO", {R"({"Success":true})"}, A},
      {"TOKEN", {R"({"success":true,"message":"OK"})"}, A},
      {"INGENICO", {R"({"Approved":true,"Result":true,"Status":"OK"})"}, A},
      {"INGENICO", {R"({"Success":false,"Message":"Declined"})"}, R},
      {"INGENICO", {R"({"Success":false})"}, R},
      {"BEKO", {R"({"success":false,"status":"OK"})"}, R},
      {"INGENICO", {R"({"Approved":false,"Text":"OK"})"}, R},
      {"INGENICO", {R"({"approved":false,"Text":"OK"})"}, R},
      {"INGENICO", {R"({"Result":false,"Status":"APPROVED"})"}, R},
      {"BEKO", {R"({"result": false, "status": "OK"})"}, R},
      {"INGENICO", {R"({"Response":{"Result":false},"Status":"OK"})"}, R},
      {"INGENICO", {R"([{"Status":"OK","Success":false}])"}, R},
      {"INGENICO", {"\x06", R"({"Success":false})"}, R},
      {"INGENICO", {"STATUS: OK\n", R"({"Success":false})"}, R},
      {"INGENICO", {R"({"Message":"Success","Code":0})"}, A},
      // Success and Approved refuse with 0, "false", "0", "no" and null too; Result only with
      // false and "false".
      {"INGENICO", {R"({"Success":0})"}, R},
      {"INGENICO", {R"({"Success":"false"})"}, R},
      {"INGENICO", {R"({"Success":null})"}, R},
      {"BEKO", {R"({"success":"0","status":"OK"})"}, R},
      {"INGENICO", {R"({"Approved":"no","Status":"OK"})"}, R},
      {"INGENICO", {R"({"Response":{"approved":0.0},"Status":"OK"})"}, R},
      {"INGENICO", {R"({"Result":"false","Status":"OK"})"}, R},
      {"INGENICO", {R"({"Success":true,"Result":0})"}, A},
      {"INGENICO", {R"({"Result":"APPROVED"})"}, A},
      {"INGENICO", {R"({"Result":{"Code":"00","Text":"APPROVED"}})"}, A},
      {"INGENICO", {R"({"Result":null,"Status":"OK"})"}, A},
      {"INGENICO", {R"({"Result":"no","Status":"OK"})"}, A},
      {"INGENICO", {R"({"Success":1,"Status":"OK"})"}, A},
      {"INGENICO", {R"({"Success":"FALSE","Status":"OK"})"}, A},
      {"GENERIC", {R"(OK {"Success":0})"}, R},
      // Frames are judged on their body: a length of 78 reads 'N', one of 79 'O'. A whole frame
      // is the terminal's last word, with a verdict or not.
      {"INPOS", {frame("OK" + pad76)}, A},
      {"PROFILO", {frame("K" + pad76 + "  ")}, R},
      {"INPOS", {frame("PROCESSING")}, R},
      {"INPOS", {frame("APPROVED")}, A},
      {"INPOS", {frame("DECLINED")}, R},
      {"PROFILO", {frame("NOT APPROVED")}, R},
      {"PROFILO", {frame("APPROVED Success=0")}, R},
      {"INPOS", {"\x06", frame("OK" + pad76)}, A},
      {"PROFILO", {"OK"}, A},
      // An ETX as a length byte, low and high, in a frame that comes in pieces.
      {"INPOS", cut(frame("OK!"), {3}), A},
      {"PROFILO", cut(frame("APPROVED" + std::string(760, '.')), {2, 3 + 768}), A},
      // Cut or garbled before the close: the terminal may have charged. A frame with body "OK"
      // and a wrong check byte, or a length of 10 when only "OK" came, was an approval.
      {"INPOS", {garbled("OK")}, U},
      {"INPOS", {std::string("\x02\x00\x0a", 3) + "OK"}, U},
      {"PROFILO", {std::string("\x06\x02\x00\x02", 4) + "OK\x04\x01"}, U},
      {"INPOS", {"\x06\x02"}, U},
      {"INGENICO", {R"({"Success":false,"Message":"Decl)"}, U},
      {"BEKO", {"\x06", R"({"success":tr)"}, U},
      {"INGENICO", {R"({"Status":"PROCESSING"})", R"({"Success":true,"Mes)"}, U},
      {"GENERIC", {""}, U},
      {"INGENICO", {"\x06"}, U},
      {"INPOS", {"\x06\x06"}, U},
  };
  for (const auto& c : cases) {
    const std::string reply = joined(c.pieces);
    SCOPED_TRACE(c.brand + " " + test::hex(reply));
    const auto v = pay_through(c.brand, c.pieces, until_closed());
    const std::string text = util::lossy_utf8(reply);
    EXPECT_EQ(v.reply, text);
    EXPECT_EQ(v.kind, c.kind) << v.text;
    if (c.kind == A) {
      EXPECT_EQ(v.text, "İşlem Başarılı (" + c.brand + "). Fiş ÖKC üzerinden kesildi.");
    } else {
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

// The terminal keeps the connection open after its reply, and writes something else right
// after it: the read ends where the reply is complete by its form, so what follows is never
// judged. The bound and the quiet are long, so only that end gives the verdict quickly; a
// reply sent twice ends at its first copy.
TEST(PosReply, a_reply_ends_as_soon_as_it_is_complete_by_its_form) {
  const std::string ok_frame = frame("OK!");
  struct Case {
    std::string brand;
    std::vector<std::string> pieces;
    Kind kind;
    std::string reply;  // what is judged
  } cases[] = {
      // The line at its line feed once it holds a verdict.
      {"GENERIC", {"APPROVED\r\nDECLINED\r\n"}, A, "APPROVED\r\n"},
      {"VERA", {"PROCESSING\n", "OK\nNOT OK\n"}, A, "PROCESSING\nOK\n"},
      {"HUGIN", {"\x06PROCESSING\n", "DECLINED\nAPPROVED\n"}, R, "\x06PROCESSING\nDECLINED\n"},
      {"PROFILO", {"NOK\nOK"}, R, "NOK\n"},
      // The JSON at the first whole value holding a verdict; a status value does not end it.
      {"INGENICO", {R"({"Success":true}{"Success":false})"}, A, R"({"Success":true})"},
      {"INGENICO",
       {R"({"Status":"PROCESSING"})", R"({"Success":false}{"Success":true})"},
       R,
       R"({"Status":"PROCESSING"}{"Success":false})"},
      {"BEKO",
       {"\x06", R"({"result":true,"status":"OK"})"
                "\r\n"},
       A,
       "\x06"
       R"({"result":true,"status":"OK"})"},
      {"INGENICO",
       {R"({"Result":{"Code":"00","Text":"APPROVED"}} DECLINED)"},
       A,
       R"({"Result":{"Code":"00","Text":"APPROVED"}})"},
      {"INGENICO", {R"({"Result":0}APPROVED)"}, R, R"({"Result":0})"},
      {"TOKEN", cut(R"({"success":true,"message":"OK"})", {5, 12}), A, R"({"success":true,"message":"OK"})"},
      // The frame once its length has come, its check byte right or not.
      {"INPOS", cut(ok_frame, {3, 6}), A, ok_frame},
      {"INPOS", {frame("APPROVED") + frame("DECLINED")}, A, frame("APPROVED")},
      {"PROFILO", {"\x06", frame("DECLINED") + "OK"}, R, "\x06" + frame("DECLINED")},
      {"INPOS", {garbled("APPROVED") + frame("OK")}, U, garbled("APPROVED")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.brand + " " + test::hex(joined(c.pieces)));
    const auto v = pay_through(c.brand, c.pieces, until_closed(), true);
    EXPECT_EQ(v.kind, c.kind) << v.text;
    EXPECT_EQ(v.reply, util::lossy_utf8(c.reply));
  }
}

// A reply whose end its form cannot tell ends by the quiet once it holds a verdict, or at the
// size bound: judged if it holds a verdict, else an unknown outcome.
TEST(PosReply, a_reply_without_an_end_of_its_own_ends_by_the_quiet_or_the_size_bound) {
  EXPECT_EQ(hardware::PosTimeouts{}.reply_quiet_ms, 500);
  hardware::PosTimeouts t = until_closed();
  t.reply_quiet_ms = 50;
  struct Case {
    std::string brand;
    std::vector<std::string> pieces;
    Kind kind;
  } cases[] = {
      {"GENERIC", {"PROCESSING\n", "APPROVED"}, A},
      {"BEKO", {"TRANSACTION_OK\n"}, A},
      {"INGENICO", {"STATUS: DECLINED"}, R},
      {"PROFILO", {"\x06", "OK"}, A},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.brand + " " + test::hex(joined(c.pieces)));
    const auto v = pay_through(c.brand, c.pieces, t, true);
    EXPECT_EQ(v.kind, c.kind) << v.text;
    EXPECT_EQ(v.reply, joined(c.pieces));
  }
  std::string status_lines;
  while (status_lines.size() < 5000) status_lines += "PROCESSING\n";
  const struct {
    std::string brand, reply;
    Kind kind;
  } full[] = {
      {"GENERIC", std::string(5000, '.'), U},
      {"GENERIC", status_lines, U},
      {"PROFILO", status_lines, U},
      {"INGENICO", R"({"Status":"PROCESSING"})" + std::string(5000, ' '), U},
      {"GENERIC", "DECLINED" + std::string(5000, '.'), R},
  };
  for (const auto& c : full) {
    SCOPED_TRACE(c.brand + " " + c.reply.substr(0, 24));
    const auto v = pay_through(c.brand, {c.reply}, until_closed(), true);
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.reply, c.reply.substr(0, 4096));
    EXPECT_EQ(v.text, c.brand + " Hatası: " + c.reply.substr(0, 4096));
  }
}

// Small bounds: a reply without a verdict waits for the bound, not for the quiet.
hardware::PosTimeouts short_bound() {
  hardware::PosTimeouts t;
  t.test_reply_ms = t.payment_reply_ms = 300;
  t.reply_quiet_ms = 20;
  return t;
}

// With a short bound the terminal's bytes must come before it runs out, which a stalled machine
// may not let them do. Every attempt is judged: one whose client closed without reading the
// bytes (its kernel resets the connection) was late, and is made again, within the suites' 30 s;
// the first whose client read them is the answer, judged by the row. A reader that read a
// reply and lost it is judged so, however rarely it does.
template <class Answer>
struct Attempted {
  Answer answer;
  bool late = false;  // the client never read the bytes
};

template <class Attempt>
auto in_time(const Attempt& attempt) {
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  auto tried = attempt();
  int late = 0;
  while (tried.late && std::chrono::steady_clock::now() < give_up) {
    ++late;
    tried = attempt();
  }
  if (late > 0)
    std::fprintf(stderr, "%d attempts late, the reply unread; then %s\n", late,
                 tried.late ? "none in time" : "one read it");
  return tried.answer;
}

// No verdict within the bound is a time-out: nothing, or only an ACK, a status line or a status
// value (a lone ACK or "PROCESSING" was a refusal). A frame or JSON value begun and not
// finished is an unknown outcome; a verdict word that came is judged.
TEST(PosReply, at_the_bound_a_reply_without_a_verdict_is_a_time_out) {
  struct Case {
    std::string brand;
    std::vector<std::string> pieces;
    Kind kind;
  } cases[] = {
      {"GENERIC", {}, Kind::TimedOut},
      {"GENERIC", {"\x06"}, Kind::TimedOut},
      {"GENERIC", {"PROCESSING\n"}, Kind::TimedOut},
      {"INPOS", {"\x06"}, Kind::TimedOut},
      {"INPOS", {"PROCESSING\n"}, Kind::TimedOut},
      {"INGENICO",
       {"\x06"
        R"({"Status":"PROCESSING"})"},
       Kind::TimedOut},
      {"INPOS", {std::string("\x02\x00\x0a", 3) + "OK"}, U},
      {"INGENICO", {R"({"Success":true,"Message":"OK")"}, U},
  };
  for (const auto& c : cases) {
    const std::string reply = joined(c.pieces);
    SCOPED_TRACE(c.brand + " " + test::hex(reply));
    std::chrono::steady_clock::duration took{};
    const auto v = in_time([&] {
      const auto started = std::chrono::steady_clock::now();
      Attempted<hardware::PosVerdict> tried;
      tried.answer = pay_through(c.brand, c.pieces, short_bound(), true, &tried.late);
      took = std::chrono::steady_clock::now() - started;
      return tried;
    });
    EXPECT_GE(took, 300ms);
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.reply, util::lossy_utf8(reply));
    EXPECT_EQ(v.text, c.kind == Kind::TimedOut ? "POS İşlem Zaman Aşımı: Resource temporarily unavailable"
                                               : c.brand + " Hatası: " + util::lossy_utf8(reply));
  }
  // A quiet longer than what is left of the bound: the verdict word that came is judged.
  auto t = short_bound();
  t.reply_quiet_ms = 10000;
  const auto v = in_time([&] {
    Attempted<hardware::PosVerdict> tried;
    tried.answer = pay_through("GENERIC", {"APPROVED"}, t, true, &tried.late);
    return tried;
  });
  EXPECT_EQ(v.kind, A);
  EXPECT_EQ(v.reply, "APPROVED");
}

// The bound is not renewed by each byte: a terminal that keeps sending without a verdict times
// out when the bound from the send runs out.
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
  EXPECT_EQ(v.kind, Kind::TimedOut);
  EXPECT_EQ(v.reply, std::string(v.reply.size(), '.'));
  EXPECT_LE(v.reply.size(), sent);
}

// Once the request went out, a receive error is an unknown outcome with the time-out's text,
// whatever came before it; before the request went out everything is a failure.
TEST(PosReply, a_receive_error_after_the_send_is_unknown_and_what_fails_before_it_is_a_failure) {
  for (const auto& [brand, before] : std::initializer_list<std::pair<std::string, std::string>>{
           {"GENERIC", ""}, {"GENERIC", "PROCESSING\n"}, {"GENERIC", "\x06"}, {"INPOS", "PROCESSING\n"}}) {
    SCOPED_TRACE(brand + " " + test::hex(before));
    HeldTerminal term;
    const auto pos = terminal(term.port(), brand, until_closed());
    auto verdict = std::async(std::launch::async, [&] { return pos.pay(12.5, "CREDIT_CARD"); });
    ASSERT_FALSE(term.take_request().empty());
    if (!before.empty()) {
      term.write(before);
      ASSERT_TRUE(term.wait_read());
    }
    term.reset();
    const auto v = verdict.get();
    EXPECT_EQ(v.kind, Kind::Unknown);
    EXPECT_EQ(v.text, "POS İşlem Zaman Aşımı: Connection reset by peer");
    EXPECT_EQ(v.reply, before);
  }
  const auto port = static_cast<uint16_t>(test::closed_port("127.0.0.2"));
  struct Case {
    hardware::PosConfig config;
    double amount;
  } cases[] = {
      {{"127.0.0.2", port, "GENERIC", true}, 1},  // no connection
      {{"pos.local", port, "GENERIC", true}, 1},
      {{"127.0.0.2", port, "GENERIC", false}, 1},
      {{"127.0.0.2", port, "GENERIC", true}, std::numeric_limits<double>::quiet_NaN()},
  };
  for (const auto& c : cases) {
    hardware::PosService pos(until_closed());
    pos.update_config(c.config);
    const auto v = pos.pay(c.amount, "CASH");
    EXPECT_EQ(v.kind, Kind::Failed) << v.text;
    EXPECT_EQ(v.reply, "");
  }
}

// The terminal writes a status line and then ends its side of the connection (FIN) while it
// still reads: an unknown outcome that quotes the reply as it came, never a refusal that would
// let the cashier charge the card again.
TEST(PosReply, a_status_line_then_the_terminals_fin_is_an_unknown_outcome) {
  for (const std::string brand : {"GENERIC", "INPOS", "PROFILO", "INGENICO"}) {
    SCOPED_TRACE(brand);
    const std::string status = brand == "INGENICO" ? R"({"Status":"PROCESSING"})" : "PROCESSING\r\n";
    HeldTerminal term;
    const auto pos = terminal(term.port(), brand, until_closed());
    auto verdict = std::async(std::launch::async, [&] { return pos.pay(12.5, "CREDIT_CARD"); });
    ASSERT_FALSE(term.take_request().empty());
    term.write(status);
    ASSERT_TRUE(term.wait_read());
    EXPECT_EQ(verdict.wait_for(0s), std::future_status::timeout) << "a status line is no verdict";
    term.finish();
    const auto v = verdict.get();
    EXPECT_EQ(v.kind, Kind::Unknown);
    EXPECT_EQ(v.text, brand + " Hatası: " + status);
    EXPECT_EQ(v.reply, status);
  }
}

// The reading judges a sale by what its scanner found as the bytes came; the whole-bytes
// judgement parses the reply again. However the bytes are cut and however the reading ended,
// the two agree, also where ill-formed UTF-8 hides from the bytes a member that the decoded
// text holds ("Success":null after a bad byte in a string).
TEST(PosReply, the_scanners_findings_judge_a_reply_as_the_whole_bytes_do) {
  using hardware::ReplyEnd;
  using hardware::ReplyForm;
  using hardware::SaleVerdict;
  const std::string refused_behind_a_bad_byte = "{\"x\":\"\xFF\",\"Success\":null} OK";
  const std::string replies[] = {
      "PROCESSING\nAPPROVED\n",
      "PROCESSING\n",
      "\x06PROCESSING\r\nDECLINED",
      R"({"Status":"PROCESSING"}{"Success":true})",
      R"({"Status":"PROCESSING"}{"Success":false,"M)",
      R"({"a":tru}{"Success":0}OK)",
      R"(OK {"Success":0.5})",
      R"(OK {"Success":0.5} {"Result":false)",
      "PROCESSING\n{\"Result\":\nfalse}\n",
      refused_behind_a_bad_byte,
      "\xC3\x9C OK \xE2\x82",
      frame(R"(OK {"Success":false})"),
      garbled("OK"),
      "\x06\x06",
  };
  for (const ReplyForm form : {ReplyForm::Frame, ReplyForm::Json, ReplyForm::Line}) {
    for (const std::string& reply : replies) {
      for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, reply.size()}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(form)) + " " + test::hex(reply) + " in pieces of " +
                     std::to_string(piece));
        hardware::ReplyScanner scanner(form, hardware::ReplyCall::Sale);
        hardware::TerminalReply read;
        for (std::size_t at = 0; at < reply.size() && read.found.end == std::string::npos; at += piece) {
          read.bytes += reply.substr(at, piece);
          read.found = scanner.scan(read.bytes);
        }
        const bool complete = read.found.end != std::string::npos;
        if (complete) read.bytes.resize(read.found.end);
        EXPECT_EQ(read.found.end, hardware::reply_progress(form, hardware::ReplyCall::Sale, reply).end);
        for (const ReplyEnd end : {ReplyEnd::Complete, ReplyEnd::Quiet, ReplyEnd::Closed, ReplyEnd::Full,
                                   ReplyEnd::Bound, ReplyEnd::Error}) {
          if (complete != (end == ReplyEnd::Complete)) continue;
          read.end = end;
          EXPECT_EQ(hardware::judge_sale_reply(form, read), hardware::judge_sale_reply(form, read.bytes, end))
              << static_cast<int>(end);
        }
      }
    }
  }
  for (const ReplyForm form : {ReplyForm::Json, ReplyForm::Line}) {
    EXPECT_EQ(hardware::judge_sale_reply(form, refused_behind_a_bad_byte, ReplyEnd::Closed),
              SaleVerdict::Refused);
  }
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
      {"GENERIC", {"BUSY"}, false, until_closed(), "BUSY"},
      // The same ends as a sale's: what follows the end is not read.
      {"INGENICO", {R"({"TransactionType":"ECHO"})"}, true, until_closed(), ""},
      {"VERA", {"DECLINED\nOK"}, true, until_closed(), "DECLINED\n"},
      {"BEKO",
       {R"({"status":"BUSY"}{"status":"DECLINED"}OK)"},
       true,
       until_closed(),
       R"({"status":"BUSY"}{"status":"DECLINED"})"},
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
  // At a short bound: what came before it is the busy answer, nothing no answer.
  const auto short_test = [](const std::string& brand, const std::string& reply) {
    HeldTerminal term;
    const auto pos = terminal(term.port(), brand, short_bound());
    auto tested = std::async(std::launch::async, [&] { return pos.test_connection(); });
    EXPECT_EQ(term.take_request(), hardware::pos_test_message(brand));
    const bool open = reply.empty() || term.write_while_open(reply);
    const auto r = tested.get();
    return Attempted<std::string>{r.ok() ? *r : r.error(), !reply.empty() && (!open || term.left_unread())};
  };
  const std::string none = "Cihazdan yanıt alınamadı: Resource temporarily unavailable";
  EXPECT_EQ(in_time([&] { return short_test("GENERIC", "\x06"); }),
            "Bağlantı kuruldu ancak cihaz meşgul: \x06");
  EXPECT_EQ(short_test("VERA", "").answer, none);
}

}  // namespace
}  // namespace tarnik
