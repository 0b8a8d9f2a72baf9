// The scale reader over a pseudo-terminal and a loopback scale, with its events reaching a
// recording host; the payment terminal against a scripted loopback terminal.
#include <gtest/gtest.h>

#include <limits>

#include "device_fixtures.h"
#include "hardware/pos_service.h"
#include "hardware/scale_service.h"
#include "scale_reader_fixture.h"
#include "support/loopback.h"
#include "util/panic.h"

namespace tarnik {
namespace {

using namespace std::chrono_literals;

using test::kStatusFalse;
using test::kStatusTrue;
using test::SteppedReader;
using test::weight;

// Each step() runs reader passes and returns the events they sent, so the asserts below pin the
// order of events as well as their content. Bytes have to be written between two steps: a frame is
// seen by the pass that follows it.
TEST(SerialScale, frames_from_the_terminal_become_events_and_a_lost_link_is_reopened) {
  // Held by pointer so that the test can destroy the terminal while the reader that has it open
  // lives on.
  auto pty = std::make_unique<test::Pty>();
  SteppedReader r(ScaleConfig{"SERIAL", pty->path(), 9600, "CAS", "", 0});
  // The open, then a silent read: one status only.
  EXPECT_EQ(r.step(), (std::vector<std::string>{kStatusTrue}));
  // The status is not sent by every pass. A silent pass on an open link adds nothing to the "true"
  // already reported.
  EXPECT_EQ(r.step(), (std::vector<std::string>{}));
  // The message before the link's first end may be the tail of one cut at the open.
  pty->write("ST,GS,+  1.234kg\r\n");
  // Nothing comes out although the frame is complete: its CR LF only marks where whole messages
  // begin. The identical frame written next is the first one that counts.
  EXPECT_EQ(r.step(), (std::vector<std::string>{}));
  pty->write("ST,GS,+  1.234kg\r\n");
  // A new weight brings two events, the weight first and then the status, even though the status
  // has not changed.
  EXPECT_EQ(r.step(), (std::vector<std::string>{weight("1.234"), kStatusTrue}));
  pty->write("ST,GS,+  1.234kg\r\n");
  // The same 1.234 straight after its first sending is held back as a repeat. Only a changed
  // value, or a full second of rest on the pan, sends a weight again.
  EXPECT_EQ(r.step(), (std::vector<std::string>{}));
  pty->write("ST,GS,-  0.150kg\r\n");
  // The sign stands apart from the digits in the frame, yet belongs to the value: "-  0.150"
  // becomes -0.15, with the trailing zero gone.
  EXPECT_EQ(r.step(), (std::vector<std::string>{weight("-0.15"), kStatusTrue}));

  // The reader holds the port: nobody else may open it.
  EXPECT_FALSE(platform::SerialPort::open(pty->path(), 9600, 100, 100).ok());

  const std::string path = pty->path();
  pty.reset();  // the master goes: the slave reads EIO
  EXPECT_EQ(r.step(), (std::vector<std::string>{kStatusFalse}));
  // Cleared so that the check below sees only the pause after the failed open, not the one of the
  // pass that lost the link.
  r.sleeps.clear();
  // A failed open reports "false" again, although the pass before has already reported the loss.
  EXPECT_EQ(r.step().back(), kStatusFalse);  // the open fails now
  EXPECT_EQ(r.sleeps, (std::vector<std::chrono::milliseconds>{3000ms}));
}

// The rows differ in how a message is bounded. The TEM and DIBAL frames carry no line end and
// still count as the first thing on the link, while the GENERIC one starts with CR LF to close off
// a message that might have been cut at the open.
TEST(SerialScale, each_protocol_reads_its_frames_from_the_terminal) {
  struct Case {
    const char* protocol;
    const char* frame;
    const char* value;
  } cases[] = {{"TEM", "ST,+001.234kg", "1.234"},
               {"DIBAL", " 0002.500", "2.5"},
               {"GENERIC", "\r\nNET:   0.750 kg\r\n", "0.75"}};
  for (const auto& c : cases) {
    test::Pty pty;
    SteppedReader r(ScaleConfig{"SERIAL", pty.path(), 9600, c.protocol, "", 0});
    // The port must be open before the frame is written, so the first pass is spent on the open
    // and must report nothing but the status.
    ASSERT_EQ(r.step(), (std::vector<std::string>{kStatusTrue})) << c.protocol;
    pty.write(c.frame);
    EXPECT_EQ(r.step(), (std::vector<std::string>{weight(c.value), kStatusTrue})) << c.protocol;
  }
}

// The test plays the scale between the reader's passes: each pass finds what the scale sent
// before it (a pass reads for half a second at most, so nothing is left to chance).
TEST(TcpScale, a_scale_that_hangs_up_is_reported_and_dialled_again) {
  test::Listener l("127.0.0.1", 0);
  SteppedReader r(ScaleConfig{"ETHERNET", "", 9600, "GENERIC", "127.0.0.1", static_cast<uint16_t>(l.port())});
  // The pass can dial before the test accepts, on one thread, because the kernel completes the
  // connection in the listener's queue. Calling accept() first would leave nobody to dial.
  EXPECT_EQ(r.step(), (std::vector<std::string>{kStatusTrue}));  // dialled; nothing sent yet
  int c = l.accept(30000);
  ASSERT_GE(c, 0);
  (void)!::send(c, "NET:   1.234 kg", 15, 0);
  // Over TCP the very first frame gives a weight, with no line end before or after it, unlike the
  // CAS frame on the serial link above.
  EXPECT_EQ(r.step(), (std::vector<std::string>{weight("1.234"), kStatusTrue}));
  ::close(c);
  r.sleeps.clear();
  EXPECT_EQ(r.step(), (std::vector<std::string>{kStatusFalse}));
  EXPECT_EQ(r.sleeps, (std::vector<std::chrono::milliseconds>{3000ms}));
  // Dialled again; the same weight on the pan sends no new weight.
  EXPECT_EQ(r.step(), (std::vector<std::string>{kStatusTrue}));
  c = l.accept(30000);
  ASSERT_GE(c, 0);
  (void)!::send(c, "NET:   1.234 kg", 15, 0);
  // The last weight outlives the link: 1.234 was sent before the hang-up, so after the redial it
  // is no news, and no status comes with it either.
  EXPECT_TRUE(r.step().empty());
  ::close(c);
}

TEST(TcpScale, no_address_means_no_events_and_a_dropped_link_is_reported_once) {
  // An empty address is an idle state and no failure: no status is sent, and the passes pause 200
  // ms instead of the 3000 ms that follow a failed connection.
  SteppedReader none(ScaleConfig{"ETHERNET", "", 9600, "GENERIC", "", 5000});
  EXPECT_TRUE(none.step(3).empty());
  EXPECT_EQ(none.sleeps, (std::vector<std::chrono::milliseconds>{200ms, 200ms, 200ms}));

  test::Listener l("127.0.0.1", 0);
  SteppedReader r(ScaleConfig{"ETHERNET", "", 9600, "GENERIC", "127.0.0.1", static_cast<uint16_t>(l.port())});
  EXPECT_EQ(r.step(), (std::vector<std::string>{kStatusTrue}));
  // A configuration changed under a live link takes effect on the next pass. The host name is no
  // IP address, so the link is dropped with one "false", and the two passes after it stay quiet.
  r.scale.update_config(ScaleConfig{"ETHERNET", "", 9600, "GENERIC", "terazi.local", 5000});
  EXPECT_EQ(r.step(), (std::vector<std::string>{kStatusFalse}));
  EXPECT_TRUE(r.step(2).empty());

  r.scale.update_config(
      ScaleConfig{"ETHERNET", "", 9600, "GENERIC", "127.0.0.1", static_cast<uint16_t>(test::closed_port())});
  r.sleeps.clear();
  // A refused dial reports "false" in its own right, although that was already the last status
  // sent. This differs from the unusable address above, which is not dialled and so stays quiet.
  EXPECT_EQ(r.step(), (std::vector<std::string>{kStatusFalse}));
  EXPECT_EQ(r.sleeps, (std::vector<std::chrono::milliseconds>{3000ms}));
}

// A weight resting on the pan goes out again every second while its link stays up, whichever
// link it came over; a lost link repeats nothing.
TEST(ScaleReader, a_resting_weight_is_sent_again_every_second_while_connected) {
  for (const std::string mode : {"SERIAL", "ETHERNET"}) {
    SCOPED_TRACE(mode);
    test::Pty pty;
    test::Listener l("127.0.0.1", 0);
    const bool serial = mode == "SERIAL";
    SteppedReader r(
        serial ? ScaleConfig{"SERIAL", pty.path(), 9600, "GENERIC", "", 0}
               : ScaleConfig{"ETHERNET", "", 9600, "GENERIC", "127.0.0.1", static_cast<uint16_t>(l.port())});
    int peer = -1;
    // Captures by reference, because peer is still -1 here and gets its socket only after the
    // first pass has dialled.
    auto send = [&](const std::string& frame) {
      if (serial) {
        pty.write(frame);
      } else {
        (void)!::send(peer, frame.data(), frame.size(), 0);
      }
    };
    EXPECT_EQ(r.step(), (std::vector<std::string>{kStatusTrue}));
    if (!serial) {
      peer = l.accept(30000);  // the pass has dialled
      ASSERT_GE(peer, 0);
    }
    send("\r\n");                   // the end the scale's messages carry
    EXPECT_TRUE(r.step().empty());  // no reading yet: nothing to repeat
    // The scale sends the same frame before every pass, so no read waits.
    auto passes = [&](int n) {
      std::vector<std::string> out;
      for (int i = 0; i < n; ++i) {
        send("NET:   1.250 kg\r\n");
        for (auto& e : r.step()) out.push_back(std::move(e));
      }
      return out;
    };
    EXPECT_EQ(passes(1), (std::vector<std::string>{weight("1.25"), kStatusTrue}));
    // Passes pause 200 ms each: the fifth pass after a send starts a second later.
    for (int second = 0; second < 3; ++second) {
      // Traced from the pass that sent the weight, at 0 ms: the next four start at 200, 400, 600
      // and 800 ms and stay silent, and the fifth starts at 1000 ms and repeats it. Three rounds
      // show that each repeat starts the second anew.
      EXPECT_TRUE(passes(4).empty());
      // A repeat is the weight alone, whereas a new weight is followed by the status.
      EXPECT_EQ(passes(1), (std::vector<std::string>{weight("1.25")}));
    }

    if (serial) {
      // The serial link is ended by pointing the reader at a path that cannot be opened. The TCP
      // link is ended from the peer's side.
      r.scale.update_config(ScaleConfig{"SERIAL", "/nonexistent/tty", 9600, "GENERIC", "", 0});
    } else {
      ::close(peer);
    }
    std::vector<std::string> ev;
    // Allows up to five passes for the loss to be noticed and stops at the first one that sends
    // anything, so the check below sees that pass alone.
    for (int i = 0; i < 5 && ev.empty(); ++i) ev = r.step();
    EXPECT_EQ(ev, (std::vector<std::string>{kStatusFalse}));
    // Further statuses are allowed here, but no weight: "scale-weight" is 12 characters long,
    // hence the prefix length.
    for (const auto& e : r.step(3)) EXPECT_NE(e.substr(0, 12), "scale-weight") << e;
  }
}

TEST(ScaleReader, the_started_thread_sends_to_the_application_and_ends_when_stopped) {
  test::Pty pty;
  auto core = test::make_core();
  test::RecordingHost host;
  // The host is set before the reader starts, so that the first status has somewhere to go.
  core->set_host(&host);
  hardware::ScaleService scale;
  scale.update_config(ScaleConfig{"SERIAL", pty.path(), 9600, "CAS", "", 0});
  scale.start(core->handle());
  // The first event is the status of the opened port. Waiting for it makes sure that the frame is
  // written after the open.
  ASSERT_TRUE(host.wait_for(1));
  const auto ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const long long written = ms();
  // The leading CR LF closes the possibly cut first message, so this single frame counts at once.
  // It brings the total to three events: status, weight, status.
  pty.write("\r\nST,GS,+  2.000kg\r\n");
  ASSERT_TRUE(host.wait_for(3));
  const long long received = ms();
  auto ev = host.events();
  EXPECT_EQ(ev[0], (std::pair<std::string, std::string>{"scale-status", "true"}));
  EXPECT_EQ(ev[1].first, "scale-weight");
  // Each reading carries the wall clock's time it was read at, for a page that gets to it late.
  long long read_at = 0;
  EXPECT_EQ(test::without_read_time(ev[1].second, &read_at), R"({"value":2.0,"unit":"kg","is_stable":true})");
  // The two clock readings bracket the reading's time: taken before the write and after the events
  // arrived, on the same wall clock the event uses.
  EXPECT_GE(read_at, written);
  EXPECT_LE(read_at, received);
  scale.stop();
  // Once stopped the reader lets the port go.
  EXPECT_TRUE(test::eventually([&] { return platform::SerialPort::open(pty.path(), 9600, 100, 100).ok(); }));
  // The core was declared before the host and is destroyed after it, so its pointer to the host is
  // taken away first.
  core->set_host(nullptr);
}

// Poisons the mutex by leaving its scope through an exception while the guard is held. The
// exception itself is swallowed here, so that the test goes on and meets the poisoned lock in the
// service.
template <class T>
void poison(PoisonMutex<T>& m) {
  try {
    auto g = m.lock();
    throw std::runtime_error("half-written");
  } catch (const std::runtime_error&) {
  }
}

TEST(DeviceLocks, a_poisoned_service_lock_ends_the_reader_and_the_payment_with_a_panic) {
  SteppedReader r(ScaleConfig{"ETHERNET", "", 9600, "GENERIC", "", 0});
  poison(*r.scale.config_mutex());
  EXPECT_THROW(r.loop->pass(), Panic);
  // step(0) runs no further pass and shows that the panicking one sent no event, not even a
  // "false" status.
  EXPECT_TRUE(r.step(0).empty());

  hardware::PosService pos;
  poison(*pos.config_mutex());
  EXPECT_THROW((void)pos.process_payment(1, "CASH"), Panic);
  EXPECT_THROW((void)pos.test_connection(), Panic);
}

// A terminal on 127.0.0.2 that keeps the first message and follows its script. A silent one
// keeps the connection open without a word until the test has its answer (request()).
class FakeTerminal {
 public:
  enum class Script { reply, split_reply, close_silently, stay_silent };
  FakeTerminal(Script script, std::string reply = "") : listener_("127.0.0.2", 0) {
    // The script and the reply are captured by value because the constructor's parameters are gone
    // long before the thread is done. The thread starts in the body, after every member it uses
    // has been built.
    thread_ = std::thread([this, script, reply] {
      const int c = listener_.accept(30000);
      if (c < 0) return;
      // Bounds the wait for the request to 30 s, as accept() is bounded above, so that joining the
      // thread cannot hang on a client that sends nothing.
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 30000) > 0) {
        char buf[4096];
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n > 0) request_.assign(buf, static_cast<std::size_t>(n));
      }
      switch (script) {
        case Script::reply:
          (void)!::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
          break;
        // "APPR" and "OVED" go out 100 ms apart, so the client approves only if it keeps reading
        // after a first part that is no answer by itself.
        case Script::split_reply:
          (void)!::send(c, "APPR", 4, MSG_NOSIGNAL);
          std::this_thread::sleep_for(100ms);
          (void)!::send(c, "OVED", 4, MSG_NOSIGNAL);
          break;
        case Script::close_silently:
          break;
        case Script::stay_silent: {
          std::unique_lock l(mu_);
          // The predicate covers a release that comes before the wait begins: released_ is then
          // already true and the thread does not sleep.
          released_cv_.wait(l, [this] { return released_; });
          break;
        }
      }
      std::this_thread::sleep_for(200ms);
      ::close(c);
    });
  }
  // Destroying a joinable std::thread ends the program, so the destructor releases and joins
  // through request() even when a test never asked for the message.
  ~FakeTerminal() { request(); }
  uint16_t port() const { return static_cast<uint16_t>(listener_.port()); }
  // Blocks until the script has ended, so call it only after the client has its answer. request_
  // is written without the lock: the join is what makes it readable here. A second call finds
  // nothing to join and returns the same text.
  std::string request() {
    {
      std::lock_guard l(mu_);
      released_ = true;
    }
    released_cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  test::Listener listener_;
  std::string request_;
  std::mutex mu_;
  std::condition_variable released_cv_;
  bool released_ = false;
  std::thread thread_;
};

// A terminal service whose replies may take as long as a loaded machine needs; the rows that
// test the time-out give their own short bound.
hardware::PosService terminal_at(const std::string& ip, uint16_t port, const std::string& brand,
                                 bool enabled = true, int reply_ms = 30000) {
  hardware::PosTimeouts t;
  t.test_reply_ms = reply_ms;
  t.payment_reply_ms = reply_ms;
  hardware::PosService pos(t);
  pos.update_config(hardware::PosConfig{ip, port, brand, enabled});
  return pos;
}

TEST(PaymentTerminal, a_payment_sends_the_brand_form_and_the_reply_is_judged_by_words) {
  using S = FakeTerminal::Script;
  // INGENICO takes whole hundredths: 19.99 must become 1999, though 19.99 * 100 in binary falls
  // just below it and would truncate to 1998. The PROFILO frame holds 1 start byte, 2 length bytes
  // (14), 14 of text, 1 end byte and 1 check byte, 19 in all. Its size is given because of the
  // zero byte inside, and the literal is split so that "CA" is not read as part of the hex escape.
  // "NOK" and "TOKEN EXPIRED" contain OK but not as a word; in "TRANSACTION_OK" the underscore
  // separates it.
  struct Case {
    std::string brand, method;
    double amount;
    S script;
    std::string reply;
    bool approved;
    std::string request_start;
  } cases[] = {
      {"INGENICO", "CREDIT_CARD", 19.99, S::reply, R"({"status":"Success"})", true,
       R"({"TransactionType":"Card","Amount":1999,"CurrencyCode":"949"})"},
      {"beko", "CASH", 12.5, S::reply, "TRANSACTION_OK", true,
       R"({"command":"CASH_SALE","totalAmount":12.5,"currency":"TRY","external_id":"ERP-)"},
      {"BEKO", "CARD", 12.5, S::reply, "OK", true,
       R"({"command":"SALE","totalAmount":12.5,"currency":"TRY","external_id":"ERP-)"},
      {"PROFILO", "CASH", 12.5, S::reply, "NOK", false,
       std::string("\x02\x00\x0e"
                   "CASH|12.50|TRY\x03\x63",
                   19)},
      {"HUGIN", "CREDIT_CARD", 100, S::reply, "TOKEN EXPIRED", false, "SALE|100.00|CREDIT_CARD|TRY\n"},
      {"VERA", "CREDIT_CARD", 5, S::split_reply, "", true, "SALE|5.00|CREDIT_CARD|TRY\n"},
      {"GENERIC", "CASH", 5, S::close_silently, "", false, "SALE|5.00|CASH|TRY\n"},
  };
  for (const auto& c : cases) {
    FakeTerminal term(c.script, c.reply);
    auto pos = terminal_at("127.0.0.2", term.port(), c.brand);
    auto r = pos.process_payment(c.amount, c.method);
    // Only the start is compared, because the BEKO form goes on with an id that differs from
    // payment to payment.
    EXPECT_EQ(term.request().substr(0, c.request_start.size()), c.request_start) << c.brand;
    if (c.approved) {
      ASSERT_TRUE(r.ok()) << c.brand << ": " << r.error();
      EXPECT_EQ(*r, "İşlem Başarılı (" + c.brand + "). Fiş ÖKC üzerinden kesildi.");
    } else {
      ASSERT_FALSE(r.ok()) << c.brand;
      EXPECT_EQ(r.error(), c.brand + " Hatası: " + c.reply);
    }
  }
}

TEST(PaymentTerminal, two_beko_payments_carry_different_ids) {
  std::string ids[2];
  for (auto& id : ids) {
    FakeTerminal term(FakeTerminal::Script::reply, "OK");
    ASSERT_TRUE(terminal_at("127.0.0.2", term.port(), "TOKEN").process_payment(1, "CASH").ok());
    const std::string req = term.request();
    const auto at = req.find("ERP-");
    ASSERT_NE(at, std::string::npos);
    id = req.substr(at + 4, 36);
    // The id starts 4 characters after "ERP-" begins and takes 36, so position 40 must hold the
    // closing quote and brace. This proves the id's length as well as its place at the end.
    EXPECT_EQ(req.substr(at + 40), "\"}");
  }
  EXPECT_NE(ids[0], ids[1]);
}

TEST(PaymentTerminal, silence_refusal_and_addresses_give_their_texts) {
  {
    FakeTerminal term(FakeTerminal::Script::stay_silent);
    auto r = terminal_at("127.0.0.2", term.port(), "GENERIC", true, 1000).process_payment(1, "CASH");
    EXPECT_EQ(r.error(), "POS İşlem Zaman Aşımı: Resource temporarily unavailable");
  }
  const int port = test::closed_port("127.0.0.2");
  const std::string addr = "127.0.0.2:" + std::to_string(port);
  EXPECT_EQ(terminal_at("127.0.0.2", static_cast<uint16_t>(port), "X").process_payment(1, "CASH").error(),
            "Terminal bağlantı hatası (" + addr + "): Connection refused");
  EXPECT_EQ(terminal_at("127.0.0.2", static_cast<uint16_t>(port), "X").test_connection().error(),
            "Bağlantı hatası (" + addr + "): Connection refused");
  EXPECT_EQ(terminal_at("pos.local", 4000, "X").process_payment(1, "CASH").error(), "Geçersiz IP");
  EXPECT_EQ(terminal_at("pos.local", 4000, "X").test_connection().error(), "Geçersiz IP adresi");
  // The connection test treats an empty address as invalid, while a payment with an empty address
  // is simulated.
  EXPECT_EQ(terminal_at("", 4000, "X").test_connection().error(), "Geçersiz IP adresi");
}

TEST(PaymentTerminal, with_the_switch_off_a_payment_dials_nothing_and_names_the_switch) {
  test::Listener listening("127.0.0.2", 0);
  const auto port = static_cast<uint16_t>(listening.port());
  // The list mixes a reachable terminal, both simulated addresses and one that is no IP. The same
  // text for all shows that the switch is looked at before the address and before the simulation.
  for (const std::string ip : {"127.0.0.2", "127.0.0.1", "", "pos.local"}) {
    for (const char* method : {"CASH", "CREDIT_CARD"}) {
      auto r = terminal_at(ip, port, "INGENICO", false).process_payment(10, method);
      ASSERT_FALSE(r.ok()) << ip;
      EXPECT_EQ(r.error(), "POS terminali kapalı (Ayarlar → Donanım & POS).") << ip;
    }
  }
  EXPECT_EQ(listening.accept(0), -1);  // a connect would be queued by now: the calls have returned
  EXPECT_FALSE(hardware::PosService::built_in_config().enabled);
}

TEST(PaymentTerminal, an_amount_that_is_not_finite_is_refused_before_anything_is_sent) {
  test::Listener listening("127.0.0.2", 0);
  const auto port = static_cast<uint16_t>(listening.port());
  const double inf = std::numeric_limits<double>::infinity();
  for (const double amount : {inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
    for (const std::string brand : {"BEKO", "INGENICO", "INPOS", "GENERIC"}) {
      for (const std::string ip : {"127.0.0.2", "127.0.0.1"}) {
        auto r = terminal_at(ip, port, brand).process_payment(amount, "CREDIT_CARD");
        ASSERT_FALSE(r.ok()) << brand << " " << ip << " " << amount;
        EXPECT_EQ(r.error(), "Geçersiz ödeme tutarı: tutar sonlu bir sayı olmalı.") << brand << " " << ip;
      }
    }
  }
  EXPECT_EQ(listening.accept(0), -1);  // a connect would be queued by now: the calls have returned
}

TEST(PaymentTerminal, a_local_or_empty_address_is_a_simulation_without_traffic) {
  // Listens on the very address and port the service is given, so that a dial made by mistake
  // would show up in the accept() at the end.
  test::Listener local("127.0.0.1", 0);
  for (const std::string ip : {"127.0.0.1", ""}) {
    auto pos = terminal_at(ip, static_cast<uint16_t>(local.port()), "beko");
    EXPECT_EQ(*pos.process_payment(150, "CREDIT_CARD"),
              "SİMÜLASYON MODU: beko terminali üzerinden 150.00 TL CREDIT_CARD tahsilatı simüle edildi.");
  }
  EXPECT_EQ(local.accept(200), -1);
}

TEST(PaymentTerminal, the_test_message_is_judged_with_echo_as_a_word) {
  using S = FakeTerminal::Script;
  // "ECHOED" fails because ECHO must stand as a word of its own, as it does between the quotes of
  // the INGENICO reply. The INPOS request is 9 bytes: start, 2 for the length (4), "ECHO", end and
  // check byte.
  struct Case {
    std::string brand;
    S script;
    std::string reply;
    bool ok;
    std::string request;
  } cases[] = {
      {"INGENICO", S::reply, R"({"TransactionType":"ECHO"})", true, R"({"TransactionType":"Echo"})"},
      {"Token", S::reply, "HEARTBEAT OK", true, R"({"command":"HEARTBEAT"})"},
      {"INPOS", S::reply, "ECHOED", false,
       std::string("\x02\x00\x04"
                   "ECHO"
                   "\x03\x0c",
                   9)},
      {"VERA", S::close_silently, "", false, "STATUS\n"},
  };
  for (const auto& c : cases) {
    FakeTerminal term(c.script, c.reply);
    auto r = terminal_at("127.0.0.2", term.port(), c.brand).test_connection();
    // The whole message is compared here, since a test message carries no varying id; hex keeps
    // the control bytes readable when it fails.
    EXPECT_EQ(test::hex(term.request()), test::hex(c.request)) << c.brand;
    const std::string addr = "127.0.0.2:" + std::to_string(term.port());
    if (c.ok) {
      EXPECT_EQ(r.ok() ? *r : r.error(), c.brand + " Terminali (" + addr + ") Aktif ve Hazır.");
    } else {
      // A terminal that hangs up without a word counts as an empty reply and gives the "busy"
      // text. Only one that stays connected and silent gives the time-out text checked below.
      EXPECT_EQ(r.error(), "Bağlantı kuruldu ancak cihaz meşgul: " + c.reply);
    }
  }
  FakeTerminal term(S::stay_silent);
  EXPECT_EQ(terminal_at("127.0.0.2", term.port(), "VERA", true, 1000).test_connection().error(),
            "Cihazdan yanıt alınamadı: Resource temporarily unavailable");
}

}  // namespace
}  // namespace tarnik
