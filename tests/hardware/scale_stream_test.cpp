// A scale that streams its messages, read over loopback TCP and pseudo-terminals: reads that
// cut messages anywhere, hold several, start in the middle of one or end without an end.
#include <gtest/gtest.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "device_fixtures.h"
#include "hardware/scale_service.h"
#include "scale_reader_fixture.h"

namespace tarnik {
namespace {

using namespace std::chrono_literals;
using Events = std::vector<std::string>;
using test::kStatusFalse;
using test::kStatusTrue;
using test::SteppedReader;
using test::weight;

// One message of each protocol for a weight written as "1.250".
struct Protocol {
  const char* name;
  std::string (*message)(const std::string& kg);
};
const Protocol kProtocols[] = {
    {"CAS", [](const std::string& kg) { return "ST,GS,+  " + kg + "kg\r\n"; }},
    {"GENERIC", [](const std::string& kg) { return "  " + kg + " kg\r\n"; }},
    {"TEM", [](const std::string& kg) { return "\x02  " + kg + "\x03"; }},
    {"DIBAL", [](const std::string& kg) { return "W  0" + kg + "\r"; }},
};

// A scale on loopback TCP. Each send is one segment at once (no Nagle), and the reader's next
// receive finds exactly it: the test chooses where reads cut.
struct TcpScale {
  TcpScale() = default;
  ScaleConfig config(const std::string& protocol) const {
    return ScaleConfig{"ETHERNET", "", 9600, protocol, "127.0.0.1", static_cast<uint16_t>(listener.port())};
  }
  // After the reader's first pass has dialled.
  bool answer() {
    peer = listener.accept(30000);
    int one = 1;
    ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return peer >= 0;
  }
  void send(const std::string& bytes) const { (void)!::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  ~TcpScale() {
    if (peer >= 0) ::close(peer);
  }
  test::Listener listener{"127.0.0.1", 0};
  int peer = -1;
};

// The reader's pass dials and the scale answers.
::testing::AssertionResult link_up(TcpScale& s, SteppedReader& r) {
  const Events got = r.step();
  if (got != Events{kStatusTrue})
    return ::testing::AssertionFailure() << "the pass gave " << ::testing::PrintToString(got);
  if (!s.answer()) return ::testing::AssertionFailure() << "the reader did not dial";
  return ::testing::AssertionSuccess();
}

// The scale closes its end: one pass sees the link go, the next dials again.
::testing::AssertionResult link_dropped_and_up_again(TcpScale& s, SteppedReader& r) {
  ::close(s.peer);
  s.peer = -1;
  const Events got = r.step();
  if (got != Events{kStatusFalse})
    return ::testing::AssertionFailure() << "the dropped link gave " << ::testing::PrintToString(got);
  return link_up(s, r);
}

Events cat(Events a, const Events& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Regression: a read that cut a message was parsed as a message, so a streaming scale gave
// 1.0 (CAS), 50 or 250 kg (generic), and no weight at all from a read holding two (TEM, DIBAL).
TEST(ScaleStream, a_stream_cut_at_any_byte_gives_the_weight_of_its_messages) {
  for (const auto& p : kProtocols) {
    SCOPED_TRACE(p.name);
    TcpScale s;
    SteppedReader r(s.config(p.name));
    ASSERT_TRUE(link_up(s, r));
    // The first message shows how messages end; it is the one the link may have cut.
    s.send(p.message("2.000"));
    r.step();
    const std::string stream = p.message("1.250") + p.message("1.250");
    for (std::size_t cut = 0; cut < stream.size(); ++cut) {
      s.send(p.message("0.500"));
      ASSERT_EQ(r.step(), (Events{weight("0.5"), kStatusTrue}));
      Events got;
      if (cut > 0) {
        s.send(stream.substr(0, cut));
        got = r.step();
      }
      s.send(stream.substr(cut));
      got = cat(got, r.step());
      EXPECT_EQ(got, (Events{weight("1.25"), kStatusTrue}))
          << "reads " << test::hex(stream.substr(0, cut)) << " | " << test::hex(stream.substr(cut));
    }
  }
}

// What the reader does after passes that read `reads`, over a terminal and over TCP alike.
struct LinkCase {
  const char* name;
  const char* protocol;
  std::vector<std::string> reads;  // "" is a pass on which the scale stays silent
  Events events;
};

Events run_on(bool serial, const LinkCase& c) {
  test::Pty pty;
  TcpScale tcp;
  SteppedReader r(serial ? ScaleConfig{"SERIAL", pty.path(), 9600, c.protocol, "", 0}
                         : tcp.config(c.protocol));
  Events got = r.step();
  if (got != Events{kStatusTrue}) return got;
  if (!serial && !tcp.answer()) return {"no connection"};
  for (const auto& read : c.reads) {
    if (serial) {
      pty.write(read);
    } else {
      tcp.send(read);
    }
    got = cat(got, r.step());
  }
  return got;
}

TEST(ScaleStream, reads_are_joined_into_messages_once_the_link_has_shown_an_end) {
  const std::string junk(64, 'x');
  std::string burst = "\r\n";  // more than two reads' worth, sent before one pass
  for (int i = 0; i < 9; ++i) burst += "ST,GS,+  1.250kg\r\n";
  burst += "ST,GS,+  2.000kg\r\n";
  const LinkCase cases[] = {
      {"a port opened in the middle of a message reads from its first end on",
       "GENERIC",
       {"50 kg\r\n  1.250 kg\r\n"},
       {kStatusTrue, weight("1.25"), kStatusTrue}},
      {"a read that completes two messages gives the weight of the last",
       "CAS",
       {"\r\nST,GS,+  0.750kg\r\nST,GS,+  1.250kg\r\nST,GS,+  1.2"},
       {kStatusTrue, weight("1.25"), kStatusTrue}},
      {"a message without an end is read once the line falls quiet",
       "GENERIC",
       {"\n  1.250 kg", ""},
       {kStatusTrue, weight("1.25"), kStatusTrue}},
      {"more than 256 bytes without an end are dropped up to the next end",
       "GENERIC",
       {"\n", junk, junk, junk, junk, "x", "  1.250 kg\r\n", "  2.000 kg\r\n"},
       {kStatusTrue, weight("2.0"), kStatusTrue}},
      {"256 bytes kept without an end still join the read that ends them",
       "GENERIC",
       {"\n", junk, junk, junk, junk.substr(0, 63) + " ", "1.250 kg\r\n"},
       {kStatusTrue, weight("1.25"), kStatusTrue}},
      {"a pass reads all that waits, and the last message gives the weight",
       "CAS",
       {burst},
       {kStatusTrue, weight("2.0"), kStatusTrue}},
      {"a scale that never sends an end reads each read by itself",
       "TEM",
       {"ST,+001.234kg", "ST,+001.240kg", "", "ST,+001.250kg"},
       {kStatusTrue, weight("1.234"), kStatusTrue, weight("1.24"), kStatusTrue, weight("1.25"), kStatusTrue}},
  };
  for (const bool serial : {true, false}) {
    for (const auto& c : cases) {
      EXPECT_EQ(run_on(serial, c), c.events) << c.name << (serial ? " (serial)" : " (TCP)");
    }
  }
}

// The kept part of a message belongs to the link: a new connection starts over.
TEST(ScaleStream, a_link_that_goes_drops_the_part_of_a_message_it_kept) {
  TcpScale s;
  SteppedReader r(s.config("GENERIC"));
  ASSERT_TRUE(link_up(s, r));
  s.send("\n  0.500 kg\r\n  1.2");
  EXPECT_EQ(r.step(), (Events{weight("0.5"), kStatusTrue}));
  ASSERT_TRUE(link_dropped_and_up_again(s, r));
  // Joined with the kept "  1.2" these would read 1.25; on the new link they come before its first end.
  s.send("50 kg\r\n");
  EXPECT_EQ(r.step(), Events{});
  s.send("  2.000 kg\r\n");
  EXPECT_EQ(r.step(), (Events{weight("2.0"), kStatusTrue}));
}

// Only a parsed message makes a new link one that holds a reading to send again each second;
// the kept part of a message does not, even one that reads as the last weight.
TEST(ScaleStream, the_part_of_a_message_kept_is_no_reading_to_repeat) {
  TcpScale s;
  SteppedReader r(s.config("GENERIC"));
  ASSERT_TRUE(link_up(s, r));
  s.send("\n  0.500 kg\r\n");
  EXPECT_EQ(r.step(), (Events{weight("0.5"), kStatusTrue}));
  ASSERT_TRUE(link_dropped_and_up_again(s, r));
  s.send("\n  0.5");
  Events got = r.step();
  for (int pass = 0; pass < 6; ++pass) {  // more than a second of passes, the message unended
    s.send("0");
    got = cat(got, r.step());
  }
  EXPECT_EQ(got, Events{});
  s.send(" kg\r\n");  // the same weight: nothing new to send, but now the link holds it
  got = r.step();
  for (int pass = 0; pass < 5; ++pass) {
    s.send("\r\n");
    got = cat(got, r.step());
  }
  EXPECT_EQ(got, Events{weight("0.5")});
}

// A scale in continuous mode on a 9600 baud line: a byte a millisecond, read by the started
// reader at its own pace. The four protocols stream side by side, each on its own terminal.
TEST(ScaleStream, a_serial_scale_streaming_at_its_line_speed_gives_only_the_weights_it_sends) {
  struct Run {
    test::Pty pty;
    std::shared_ptr<shell::AppCore> core = test::make_core();
    test::RecordingHost host;
    hardware::ScaleService scale;
  };
  std::vector<std::unique_ptr<Run>> runs;
  for (const auto& p : kProtocols) {
    auto& run = *runs.emplace_back(std::make_unique<Run>());
    run.core->set_host(&run.host);
    run.scale.update_config(ScaleConfig{"SERIAL", run.pty.path(), 9600, p.name, "", 0});
    run.scale.start(run.core->handle());
  }
  for (auto& run : runs) ASSERT_TRUE(run->host.wait_for(1));  // the port is open

  // A whole 0.500 message, then 1.250 for two seconds, then 2.000 to say the stream is over.
  std::vector<std::thread> scales;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    scales.emplace_back([&run = *runs[i], &p = kProtocols[i]] {
      auto line = [&](const std::string& bytes) {
        for (char b : bytes) {
          run.pty.write(std::string_view(&b, 1));
          std::this_thread::sleep_for(1ms);  // the line's pace, not a wait for the reader
        }
      };
      // Written at once: a read that cut it before the link's first end would be taken as a
      // message by itself, as from a scale that never ends its messages.
      run.pty.write(p.message("0.500"));
      const auto end = std::chrono::steady_clock::now() + 2s;
      while (std::chrono::steady_clock::now() < end) line(p.message("1.250"));
      line(p.message("2.000"));
    });
  }
  for (auto& t : scales) t.join();

  for (std::size_t i = 0; i < runs.size(); ++i) {
    auto& run = *runs[i];
    const std::string last = R"({"value":2.0,"unit":"kg","is_stable":true})";
    auto weights = [&] {
      Events out;
      for (const auto& [e, stamped] : run.host.events()) {
        const std::string payload = test::without_read_time(stamped);
        if (e == "scale-weight" && (out.empty() || out.back() != payload)) out.push_back(payload);
      }
      return out;
    };
    EXPECT_TRUE(test::eventually([&] { return !weights().empty() && weights().back() == last; }, 120s))
        << kProtocols[i].name;
    // The first message carries the link's first end: it is dropped, as it may have been cut.
    EXPECT_EQ(weights(), (Events{R"({"value":1.25,"unit":"kg","is_stable":true})", last}))
        << kProtocols[i].name;
    run.scale.stop();
  }
  for (auto& run : runs) {
    EXPECT_TRUE(test::eventually([&] { return !run->scale.reader_alive(); }));
    run->core->set_host(nullptr);
  }
}

}  // namespace
}  // namespace tarnik
